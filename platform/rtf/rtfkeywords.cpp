/*
 * Turns the name of an RTF control word into a Kw value and, for words that stand for a single
 * character, that value into the character. lookupKeyword searches a hash map that buildMap fills
 * on the first call; specialCharacter scans a small constant table. Several names may share a
 * value: underline styles fold into Kw::Ul and destinations that are not shown into Kw::SkipDest.
 * The map does not change once built, and a name it lacks gives Kw::Unknown.
 */
#include "platform/rtf/rtfkeywords.h"

#include <string_view>
#include <unordered_map>

namespace rtf {

namespace {

using Map = std::unordered_map<std::string_view, Kw>;

// The keys are views of string literals, which live as long as the program, so the returned map
// stays valid without copying any names. A key made from a temporary string would dangle. Case
// counts: mmathPr matches only with its capital P.
Map buildMap()
{
    // \qd shares Kw::Qj with \qj, so distributed paragraphs are treated like justified ones.
    Map m{
        {"rtf", Kw::Rtf}, {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc},
        {"pca", Kw::Pca}, {"ansicpg", Kw::AnsiCpg}, {"deff", Kw::Deff}, {"uc", Kw::Uc},
        {"u", Kw::U},

        {"fonttbl", Kw::FontTable}, {"colortbl", Kw::ColorTable}, {"pict", Kw::Pict},
        {"field", Kw::Field}, {"fldinst", Kw::FldInst}, {"fldrslt", Kw::FldRslt},
        {"pntext", Kw::PnText}, {"listtext", Kw::ListText}, {"upr", Kw::Upr}, {"ud", Kw::Ud},
        {"shppict", Kw::ShpPict}, {"nesttableprops", Kw::NestTableProps},
        {"listtable", Kw::ListTable}, {"list", Kw::List}, {"listlevel", Kw::ListLevel},
        {"leveltext", Kw::LevelText}, {"listid", Kw::ListId},
        {"listoverridetable", Kw::ListOverrideTable}, {"listoverride", Kw::ListOverride},
        {"lfolevel", Kw::Lfolevel}, {"ls", Kw::Ls}, {"ilvl", Kw::Ilvl},

        {"fcharset", Kw::FCharset}, {"cpg", Kw::Cpg}, {"fnil", Kw::FNil},
        {"froman", Kw::FRoman}, {"fswiss", Kw::FSwiss}, {"fmodern", Kw::FModern},
        {"fscript", Kw::FScript}, {"fdecor", Kw::FDecor}, {"ftech", Kw::FTech},
        {"fbidi", Kw::FBidi}, {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},

        {"plain", Kw::Plain}, {"f", Kw::F}, {"fs", Kw::Fs}, {"b", Kw::B}, {"i", Kw::I},
        {"ulnone", Kw::UlNone}, {"strike", Kw::Strike}, {"striked", Kw::StrikeD},
        {"super", Kw::Super}, {"sub", Kw::Sub}, {"nosupersub", Kw::NoSuperSub},
        {"up", Kw::Up}, {"dn", Kw::Dn}, {"cf", Kw::Cf}, {"cb", Kw::Cb},
        {"highlight", Kw::Highlight}, {"chcbpat", Kw::ChCbPat}, {"v", Kw::V},

        {"pard", Kw::Pard}, {"par", Kw::Par}, {"sect", Kw::Sect}, {"ql", Kw::Ql},
        {"qc", Kw::Qc}, {"qr", Kw::Qr}, {"qj", Kw::Qj}, {"qd", Kw::Qj}, {"li", Kw::Li},
        {"ri", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"sl", Kw::Sl},
        {"slmult", Kw::SlMult}, {"tx", Kw::Tx}, {"tb", Kw::Tb}, {"tqr", Kw::Tqr},
        {"tqc", Kw::Tqc}, {"tqdec", Kw::Tqdec}, {"pagebb", Kw::PageBb},

        {"intbl", Kw::Intbl}, {"itap", Kw::Itap}, {"cell", Kw::Cell}, {"row", Kw::Row},
        {"nestcell", Kw::NestCell}, {"nestrow", Kw::NestRow}, {"trowd", Kw::Trowd},
        {"cellx", Kw::Cellx},

        {"tab", Kw::Tab}, {"line", Kw::Line}, {"page", Kw::Page}, {"bullet", Kw::Bullet},
        {"emdash", Kw::Emdash}, {"endash", Kw::Endash}, {"emspace", Kw::Emspace},
        {"enspace", Kw::Enspace}, {"qmspace", Kw::Qmspace}, {"lquote", Kw::Lquote},
        {"rquote", Kw::Rquote}, {"ldblquote", Kw::Ldblquote}, {"rdblquote", Kw::Rdblquote},
        {"zwj", Kw::Zwj}, {"zwnj", Kw::Zwnj}, {"ltrmark", Kw::Ltrmark},
        {"rtlmark", Kw::Rtlmark}, {"chftn", Kw::Chftn}, {"footnote", Kw::Footnote},

        {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip}, {"emfblip", Kw::EmfBlip},
        {"wmetafile", Kw::WMetafile}, {"picw", Kw::PicW}, {"pich", Kw::PicH},
        {"picwgoal", Kw::PicWGoal}, {"pichgoal", Kw::PicHGoal},
        {"picscalex", Kw::PicScaleX}, {"picscaley", Kw::PicScaleY},
    };
    // Every underline style is shown as a plain underline.
    for (const std::string_view ul :
         {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
          "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
          "ulwave"}) {
        // emplace leaves an existing entry alone, so a name that also stood in the table above
        // would keep its value from there.
        m.emplace(ul, Kw::Ul);
    }
    // Destinations whose content is not part of the shown text.
    for (const std::string_view dest :
         {"info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer",
          "footerl", "footerr", "footerf", "annotation", "pn", "pntxta", "pntxtb",
          "listname", "revtbl", "rsidtbl", "filetbl", "nonshppict",
          "nonesttables", "xe", "tc", "txe", "template", "ftnsep", "ftnsepc", "ftncn",
          "aftnsep", "aftnsepc", "aftncn", "objdata", "datafield", "do", "pgdsctbl",
          "themedata", "colorschememapping", "latentstyles", "comment", "generator",
          "xmlnstbl", "shpinst", "sp", "sn", "sv", "fontemb", "fontfile", "falt", "panose",
          "private", "bkmkstart", "bkmkend", "atnid", "atnauthor", "atndate", "atnref",
          "atrfstart", "atrfend", "mmathPr", "listpicture", "userprops", "docvar",
          "expandedcolortbl", "htmltag", "mhtmltag", "background", "doccomm", "keywords",
          "title", "subject", "author", "operator", "company", "manager", "category",
          "objclass", "objname", "objalias", "objtopic", "bkmkcolf", "bkmkcoll", "blipuid",
          "picprop", "pgptbl", "protusertbl", "wgrffmtfilter", "fchars", "lchars"}) {
        // nonshppict and nonesttables land here, while shppict and nesttableprops have values of
        // their own, so the two forms of the same content can be told apart and need not both be
        // shown.
        m.emplace(dest, Kw::SkipDest);
    }
    return m;
}

struct Special {
    Kw kw;
    char16_t character;
};

// Every character here fits one UTF-16 unit. Kw::Page, Kw::Chftn and Kw::Footnote stand among the
// special characters in the enum but have no entry, so specialCharacter gives 0 for them.
constexpr Special kSpecials[] = {
    {Kw::Tab, u'\t'},           {Kw::Line, u'\u2028'},      {Kw::Bullet, u'\u2022'},
    {Kw::Emdash, u'\u2014'},    {Kw::Endash, u'\u2013'},    {Kw::Emspace, u'\u2003'},
    {Kw::Enspace, u'\u2002'},   {Kw::Qmspace, u'\u2005'},   {Kw::Lquote, u'\u2018'},
    {Kw::Rquote, u'\u2019'},    {Kw::Ldblquote, u'\u201C'}, {Kw::Rdblquote, u'\u201D'},
    {Kw::Zwj, u'\u200D'},       {Kw::Zwnj, u'\u200C'},      {Kw::Ltrmark, u'\u200E'},
    {Kw::Rtlmark, u'\u200F'},
};

} // namespace

char16_t specialCharacter(Kw kw)
{
    for (const Special& special : kSpecials) {
        if (special.kw == kw) {
            return special.character;
        }
    }
    return 0;
}

// The name is expected without backslash or parameter, as Lexer puts it in Token::text: \fs24
// arrives as fs and gives Kw::Fs. bin has no entry, since the lexer turns it into a Binary token
// itself.
Kw lookupKeyword(QByteArrayView name)
{
    // Built once; C++ makes the initialisation of a local static thread-safe, and later calls just
    // read the map.
    static const Map map = buildMap();
    // The view carries its length, so a name that points into the middle of the source needs no
    // terminating zero.
    const auto found = map.find(std::string_view(name.data(), static_cast<size_t>(name.size())));
    return found == map.end() ? Kw::Unknown : found->second;
}

} // namespace rtf
