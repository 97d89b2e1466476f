// The preview page of a pack: an "index.html" beside the pictures that shows
// every picture of the pack, grouped by the chart's sections.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pack/PackEntry.h"

namespace pictorel {

inline constexpr char previewFileName[] = "index.html";

// The whole page as UTF-8 text. Sections appear in the order their first
// entry has in `entries`, each with its subsections in the same way, and every
// picture within them in the given order; a file name that repeats is shown
// once, with its first entry. Pictures are shown at their own size;
// each names its emoji text, shortcode and file name when hovered. The page
// loads nothing but the pictures, by file names relative to its own folder.
std::string previewPageHtml(std::span<const PackEntry> entries, std::string_view title);

// The reference that stands for `c` in XML or HTML text and attribute
// values: the markup characters, and LF and CR so that no line-end
// normalisation changes them; null when `c` stands for itself.
const char* markupReference(char32_t c);

// Text made safe for HTML content and quoted attribute values. Broken UTF-8 and
// control characters (other than tab, line feed and carriage return) become U+FFFD.
std::string escapeHtml(std::string_view text);

// A file name as a relative URL path: every byte outside A-Z a-z 0-9 - . _ ~
// percent-encoded, so that neither ':' nor '/' nor '?' nor '#' changes its meaning.
std::string escapeUrlPath(std::string_view fileName);

}  // namespace pictorel
