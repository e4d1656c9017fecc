// The packet-driver library ZovPacket.dll: the network adapters a capture can run on. One
// declaration for the library and for the program that imports it by name, as the vtable and
// the record layout must agree byte for byte. Both sides are built with the same compiler: a
// virtual destructor takes two vtable slots here, so another compiler's library would not fit.
#pragma once

#include <windows.h>

#include <cstddef>

#ifdef ZOVPACKET_BUILD
#define ZOVPACKET_API __declspec(dllexport)
#else
#define ZOVPACKET_API __declspec(dllimport)
#endif

// What the address block of an adapter begins with; the library may keep more behind it.
struct ZovAdapterAddressBlock {
  DWORD dwReserved;
  DWORD dwAdapterId;  // tells the adapters of one enumeration apart
};

constexpr size_t kZovAdapterNameBytes = 269;
constexpr size_t kZovAdapterDescriptionBytes = 167;

// One listed adapter. It belongs to the library and lives as long as the driver object; the
// program only reads it. Texts are ANSI; the name fills its field and need not end in a zero
// when it is that long, so a reader stops at the field's end.
struct ZovAdapterRecord {
  char szName[kZovAdapterNameBytes];                // 0
  char szDescription[kZovAdapterDescriptionBytes];  // 269
  ZovAdapterAddressBlock* pAddressBlock;            // 436, may be null
  BYTE reserved[8];                                 // 440
  DWORD dwFlag;                                     // 448
};

static_assert(offsetof(ZovAdapterRecord, szName) == 0);
static_assert(offsetof(ZovAdapterRecord, szDescription) == 269);
static_assert(offsetof(ZovAdapterRecord, pAddressBlock) == 436);
static_assert(offsetof(ZovAdapterRecord, dwFlag) == 448);
static_assert(offsetof(ZovAdapterAddressBlock, dwAdapterId) == 4);
static_assert(sizeof(void*) == 4, "the record layout is the 32-bit one");

class ZOVPACKET_API CZovPacketDriver {
 public:
  // A new driver object, or null; freed by DestroyPacketDriver only.
  static CZovPacketDriver* CreatePacketDriver();
  static void DestroyPacketDriver(CZovPacketDriver* pDriver);

  virtual ~CZovPacketDriver();
  // Lists the adapters anew; the records of an earlier listing are gone afterwards.
  virtual BOOL RefreshAdapterList() = 0;
  // The first record, or null when there is none; then the one after the record returned last,
  // or null at the end. The same records in the same order until the next refresh.
  virtual const ZovAdapterRecord* GetFirstAdapter() = 0;
  virtual const ZovAdapterRecord* GetNextAdapter() = 0;

 protected:
  CZovPacketDriver() = default;
  CZovPacketDriver(const CZovPacketDriver&) = delete;
  CZovPacketDriver& operator=(const CZovPacketDriver&) = delete;
};
