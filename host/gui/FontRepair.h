// Mends TrueType outlines that FreeType's synthetic bold would spoil.
//
// Some glyphs of the Tahoma that Debian ships (й, Й, Ы, ѝ, Ő, Ű and their
// small letters) wind their accent contour against the body's. Emboldening
// takes one orientation for the whole glyph and pushes every contour outward
// by it, so the odd contour is pushed inward: the breve of й shrinks to a
// speck in bold text. Turning those contours round gives the same shapes
// (with the non-zero fill rule) and lets emboldening thicken them too.
#pragma once

#include <QByteArray>

namespace host {

// The font file with every outer contour of a simple glyph that winds
// against its glyph's overall orientation turned round, with 'glyf', 'loca',
// 'head' and the table directory rebuilt. Returns an empty array when nothing
// needed mending or the file is not a plain TrueType font this understands;
// the caller then uses the file as it is. `mended`, when given, receives the
// number of contours turned round.
QByteArray RepairContourWinding(const QByteArray& font, int* mended = nullptr);

}  // namespace host
