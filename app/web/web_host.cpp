#include "web_host.h"

namespace {
IWebHost* g_pWebHost = nullptr;  // user-interface thread only
}  // namespace

void SetWebHost(IWebHost* pHost) { g_pWebHost = pHost; }
IWebHost* GetWebHost() { return g_pWebHost; }
