// The Win32 window's control IDs, by which tools and tests find its controls.
#pragma once

namespace pictorel::win32 {

inline constexpr int vendorLabelId = 101;
inline constexpr int vendorListId = 102;
inline constexpr int ucs2ModeId = 103;
inline constexpr int ucs4ModeId = 104;
inline constexpr int createButtonId = 105;

// The main window's class name.
inline constexpr wchar_t windowClassName[] = L"PictorelMainWindow";

}  // namespace pictorel::win32
