#include <gtest/gtest.h>

#include <windows.h>

#include "engine_slots.h"
#include "qzn_engine.h"

// The engine is called through our declarations only; a member that moved would call a
// different engine method without any error.
TEST(EngineInterfaces, MembersSitInTheEnginesSlots) {
  for (int i = 0; i < kEngineSlotCount; ++i) {
    const EngineSlot& s = kEngineSlots[i];
    EXPECT_EQ(s.measured, s.expected) << s.iface << "::" << s.member;
  }
}

// The engine's ids as it answers them, written out rather than taken from the generated
// header: a mistyped uuid would make every query of that interface or class fail.
TEST(EngineInterfaces, IdsAreTheEnginesOwn) {
  struct Id {
    const char* name;
    const GUID* declared;
    const wchar_t* text;
  };
  const Id kIds[] = {
      {"IQznGraphManager", &IID_IQznGraphManager, L"{1A9943BF-79CD-4263-8A96-D7E0EA184FB4}"},
      {"IQznLogModule", &IID_IQznLogModule, L"{CBB0E817-B120-41A8-BE67-B976816E028D}"},
      {"IQznLogObject", &IID_IQznLogObject, L"{5640BE7A-C696-4121-92A3-74929754873D}"},
      {"IQznPropertySchema", &IID_IQznPropertySchema, L"{ADD89134-897B-4555-9A22-D173497B7B86}"},
      {"IQznRecordSet", &IID_IQznRecordSet, L"{9275556B-5E69-4F22-A1DA-97856641626A}"},
      {"_IQznConversationEvent", &DIID__IQznConversationEvent, L"{C3F05B6F-11B3-4EC3-A92F-909E3292D270}"},
      {"graph manager class", &CLSID_QznGraphManager, L"{01BF6593-0715-4288-B088-7C167EB28EAC}"},
      {"packets provider class", &CLSID_QznPacketsProvider, L"{514A011D-46DA-4AA8-86FA-26251FEFCC41}"},
      {"IP module class", &CLSID_QznIPModule, L"{4A7685BE-2311-4EC3-B7DE-4BCEDB1C60A3}"},
      {"TCP module class", &CLSID_QznTCPModule, L"{FD51D057-EA81-4A5C-8B18-B8742988088A}"},
      {"log module class", &CLSID_QznLogModule, L"{942DE41E-5497-4023-8E96-A125507BE9FE}"},
      {"statistics class", &CLSID_QznStatObject, L"{5EF2F19F-F1C2-440B-A766-1DDB5BF89F74}"},
      {"DNS analyser class", &CLSID_QznDNSAnalyzer, L"{4FBC4583-3207-41A0-96ED-47822177FE49}"},
      {"peer link", &IID_IQznModuleLinkPrimary, L"{BA603C2B-B819-4F5D-99A9-DAFFF0565568}"},
      {"second peer link", &IID_IQznModuleLinkSecondary, L"{8070A716-41EF-4485-8BD8-8B0184CFBC19}"},
  };
  for (const Id& id : kIds) {
    GUID expected = {};
    ASSERT_EQ(CLSIDFromString(id.text, &expected), S_OK) << id.name;
    EXPECT_TRUE(IsEqualGUID(*id.declared, expected)) << id.name;
  }
}
