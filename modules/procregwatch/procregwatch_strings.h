// String table ids of the process and registry module.
#pragma once

// Property tree.
#define IDS_GENERAL_NAME 200
#define IDS_GENERAL_DESCRIPTION 201
#define IDS_PROC_LOG_SIZE_NAME 202
#define IDS_REG_LOG_SIZE_NAME 203
#define IDS_LOG_SIZE_DESCRIPTION 204
// Statistics counter captions, in the order the counters are created.
#define IDS_COUNTER_FIRST 210  // 210-224
// Detection policy descriptions.
#define IDS_POLICY_AUTOSTART 240
#define IDS_POLICY_PLUGIN 241
#define IDS_POLICY_SERVICE 242
#define IDS_POLICY_ASSOCIATION 243
#define IDS_POLICY_REGISTRY_TOOLS 244
#define IDS_POLICY_HOMEPAGE 245
#define IDS_POLICY_DEFAULT_PROGRAM 246
