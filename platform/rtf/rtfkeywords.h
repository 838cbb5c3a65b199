#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace rtf {

// The control words the reader acts on. Everything else is read and ignored
// (or, after \*, skipped with its group).
enum class Kw : std::uint8_t {
    Unknown,
    // document and code pages
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U,
    // destinations
    FontTable, ColorTable, Pict, Field, FldInst, FldRslt, PnText, ListText, Upr, Ud,
    ShpPict, NestTableProps, SkipDest,
    // lists: the levels' bullets and the paragraphs' list and level
    ListTable, List, ListLevel, LevelText, ListId, ListOverrideTable, ListOverride, Lfolevel,
    Ls, Ilvl,
    // font table and colour table entries
    FCharset, Cpg, FNil, FRoman, FSwiss, FModern, FScript, FDecor, FTech, FBidi,
    Red, Green, Blue,
    // character formatting
    Plain, F, Fs, B, I, Ul, UlNone, Strike, StrikeD, Super, Sub, NoSuperSub, Up, Dn,
    Cf, Cb, Highlight, ChCbPat, V,
    // paragraph formatting
    Pard, Par, Sect, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Tx, Tb, Tqr, Tqc,
    Tqdec, PageBb,
    // tables
    Intbl, Itap, Cell, Row, NestCell, NestRow, Trowd, Cellx,
    // special characters
    Tab, Line, Page, Bullet, Emdash, Endash, Emspace, Enspace, Qmspace, Lquote, Rquote,
    Ldblquote, Rdblquote, Zwj, Zwnj, Ltrmark, Rtlmark, Chftn, Footnote,
    // pictures
    PngBlip, JpegBlip, EmfBlip, WMetafile, PicW, PicH, PicWGoal, PicHGoal, PicScaleX,
    PicScaleY,
};

Kw lookupKeyword(QByteArrayView name);

// The character a special-character keyword stands for (\tab, \emdash,
// ...); 0 for every other keyword.
char16_t specialCharacter(Kw kw);

} // namespace rtf
