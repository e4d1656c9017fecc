// Addresses of the HTML view: local paths as file URLs and back, and relative references
// resolved against a page's address.
//
// A path becomes "file:///C:/a%20b/c.htm" (separators turned to '/', only space, '%' and '#'
// escaped, other characters kept as they are), a UNC path "file://srv/share/x". Not here:
// internationalised host names, user names and passwords in addresses.
#pragma once

#include <string>
#include <string_view>

namespace htmlview {

bool IsDrivePath(std::wstring_view s);  // "C:\..." or "C:/..."
bool IsUncPath(std::wstring_view s);    // "\\server\..."
// The scheme in lower case ("http", "file"), or "" when the text has none (a drive letter is no scheme).
std::wstring SchemeOf(std::wstring_view url);

std::wstring PathToFileUrl(std::wstring_view path);
// The local path of a file URL, "" when it is not one.
std::wstring FileUrlToPath(std::wstring_view url);
// %XX escapes decoded; sequences that form UTF-8 become their characters.
std::wstring PercentDecode(std::wstring_view text);

// What a navigation to the text means: paths become file URLs, a relative path is taken from
// the current folder, anything with a scheme stays as given.
std::wstring NormalizeUrl(std::wstring_view input);
// A reference of a page (href, src) against the page's address.
std::wstring ResolveUrl(std::wstring_view base, std::wstring_view ref);
// The address without its fragment.
std::wstring StripFragment(std::wstring_view url);
// The last segment of the address's path, decoded ("c.htm" of ".../c.htm?x").
std::wstring LastSegment(std::wstring_view url);

}  // namespace htmlview
