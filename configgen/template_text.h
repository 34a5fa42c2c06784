// The built-in configuration text: the schema of every table the ground
// station's configuration holds, with no rows, in the configuration file
// format (line feeds in memory; the writer of the file adds carriage
// returns).
//
// BaseTemplateText() is the version-four schema (62 tables);
// TemplateText() is what a new configuration file gets: the base text with
// the version word "VersionFivePointZero" and a 63rd table,
// BrevActiveXControls, at the end of the root block.
//
// Each text is built once on first use and kept for the life of the
// process; the returned reference stays valid and unchanged (callers must
// not change it). Building TemplateText() releases the base text, which
// is built again if asked for later. Both functions are serialised by an
// internal lock.
#pragma once

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

namespace configgen {

// Lengths of the two texts in characters (terminator excluded).
inline constexpr int kBaseTemplateLength = 37068;
inline constexpr int kTemplateLength = 37436;

const tString& BaseTemplateText();
const tString& TemplateText();

// Replaces the first occurrence (exact case) of `oldWord` in `text` with
// `newWord`. Returns kS_OK when one was found; kE_FAIL when there is none,
// kE_POINTER for a null argument, kE_INVALIDARG for an empty `oldWord`,
// kE_OUTOFMEMORY when the new text cannot be built. On any failure `text`
// is unchanged.
HResult ReplaceFirst(tString& text, const char* oldWord, const char* newWord);

}  // namespace configgen
