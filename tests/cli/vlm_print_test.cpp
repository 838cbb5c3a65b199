/*
 * Runs the vlm program's print and render commands on corpus files and on files made in a scratch
 * folder, and judges them by exit status, standard error and the files left behind. Each test gets
 * a fresh folder from the fixture, whose teardown deletes whatever was written there. Pages are
 * counted straight from the PDF bytes, while page text comes through pdftotext, so the test that
 * needs that tool skips itself without it. Within a test, later steps reuse or compare files of
 * earlier ones, so their order matters.
 */
#include "vlmrun.h"

#include "crypto/agefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the bytes as stored, with no line end conversion. A file that cannot be opened gives an
// empty string, so pdfPages() then counts 0.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int pdfPages(const fs::path& path)
{
    const std::string pdf = slurp(path);
    // Matches page objects but not the page tree: in "/Type /Pages" no word boundary follows
    // "Page". This finds only objects stored as plain text in the PDF, not ones inside compressed
    // streams.
    const std::regex page("/Type\\s*/Page\\b(?!s)");
    return int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

class VlmPrint : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the name must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/vlm-print-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_F(VlmPrint, TextPicturesAndRichTextBecomePdfPages)
{
    // The space in the name checks that the path reaches vlm as one argument. The inner block
    // closes the stream, so the text is on disk before vlm reads it.
    const fs::path text = dir / "three pages.txt";
    {
        std::ofstream out(text);
        for (int i = 0; i < 150; ++i) {
            out << "line " << i << "\twith a tab\r\n";
        }
    }
    const fs::path pdf = dir / "text.pdf";
    const auto result = vlmrun::run({"print", text.string(), pdf.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    // With 150 lines on 3 pages, at least one page has to hold 50 or more. Treating CR and LF as
    // two line ends would double the number of lines.
    EXPECT_EQ(pdfPages(pdf), 3);

    const std::string corpus = VELMORA_CORPUS_DIR;
    for (const char* file : {"/jpeg/irs_progressive_cat.jpg", "/rtf/rtfjs_simple1.rtf", "/wmf/pillow_drawing.wmf"}) {
        const fs::path out = dir / "picture.pdf";
        // The three inputs share one output name. Without this, a PDF left by the previous input
        // could satisfy the page count for one that wrote nothing.
        fs::remove(out);
        const auto r = vlmrun::run({"print", corpus + file, out.string()});
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        EXPECT_GE(pdfPages(out), 1) << file;
    }
}

TEST_F(VlmPrint, WhatCannotBePrintedIsRefused)
{
    const fs::path notPicture = dir / "broken.jpg";
    // The unnamed stream is closed at the end of the statement, so the content is written out
    // before vlm starts.
    std::ofstream(notPicture) << "not a picture";
    auto r = vlmrun::run({"print", notPicture.string(), (dir / "a.pdf").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unknown picture format"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "a.pdf"));

    r = vlmrun::run({"print", (dir / "missing.txt").string(), (dir / "b.pdf").string()});
    EXPECT_EQ(r.status, 1);
    // Status 2 marks a command line that cannot be used, here a missing output name and then an
    // unknown option. Status 1, as above, marks a proper command whose files failed.
    r = vlmrun::run({"print", notPicture.string()});
    EXPECT_EQ(r.status, 2);
    r = vlmrun::run({"print", "--bogus", notPicture.string(), (dir / "c.pdf").string()});
    EXPECT_EQ(r.status, 2);
    // A PDF that cannot be written is a failure, not a success.
    const fs::path text = dir / "t.txt";
    std::ofstream(text) << "x\n";
    r = vlmrun::run({"print", text.string(), (dir / "no-such-folder" / "d.pdf").string()});
    EXPECT_EQ(r.status, 1);
}

namespace {

// The text pdftotext finds in a PDF; nothing when it cannot run.
std::optional<std::string> pdfText(const fs::path& pdf)
{
    // The result is named like "diary.pdf-text", which the later search for ".pdf." does not
    // mistake for a temporary PDF.
    const fs::path text = pdf.string() + "-text";
    // The quotes keep spaces in the path together, but a path holding a single quote itself would
    // end them early.
    const std::string command = "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return slurp(text);
}

bool havePdfToText()
{
    // The shell's own "command -v" looks the tool up without running it and fails when it is not
    // found.
    return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

} // namespace

TEST_F(VlmPrint, EncipheredFilesPrintFromMemoryUnderTheirOwnName)
{
    if (!havePdfToText()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    }
    const fs::path plain = dir / "plain";
    const fs::path sealed = dir / "sealed";
    fs::create_directories(plain);
    fs::create_directories(sealed);
    std::ofstream(dir / "pass") << "a pass phrase for print\n";
    std::ofstream(dir / "wrong") << "not the pass phrase here\n";
    {
        std::ofstream out(plain / "diary.txt");
        out << "Dear diary,\r\nthe secret\twords are here.\r\n";
    }
    const std::string corpus = VELMORA_CORPUS_DIR;
    // Both files go into one run, which adds .kqf to each name. This run has to succeed, since the
    // prints below read its output.
    const auto sealedRun = vlmrun::run({"encrypt", "-o", sealed.string(), "--pass-file", (dir / "pass").string(),
                                        (plain / "diary.txt").string(), corpus + "/jpeg/irs_progressive_cat.jpg"});
    ASSERT_EQ(sealedRun.status, 0) << sealedRun.err;
    // With the originals gone, the prints can only get their content from the enciphered files.
    fs::remove_all(plain);
    fs::rename(sealed / "irs_progressive_cat.jpg.kqf", sealed / "cat.jpg.kqf");
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    vlmrun::Options options;
    // Points the child's temporary folder at an empty one, so that a temporary file put there by
    // vlm can be found afterwards. Only runs given these options are watched this way.
    options.environment = {"TMPDIR=" + tmp.string()};

    // Text: its lines, then the trailer naming the enciphered file.
    const fs::path textPdf = dir / "diary.pdf";
    auto r = vlmrun::run({"print", "--pass-file", (dir / "pass").string(), (sealed / "diary.txt.kqf").string(),
                          textPdf.string()},
                         options);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto text = pdfText(textPdf);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Dear diary,"), std::string::npos) << *text;
    // Looks for the words after the tab, so the check does not depend on how wide pdftotext makes
    // the gap.
    EXPECT_NE(text->find("words are here."), std::string::npos) << *text;
    EXPECT_NE(text->find("File: " + (sealed / "diary.txt.kqf").string()), std::string::npos) << *text;
    EXPECT_NE(text->find("Printed on "), std::string::npos) << *text;

    // A picture: one page.
    const fs::path catPdf = dir / "cat.pdf";
    r = vlmrun::run({"print", "--pass-file", (dir / "pass").string(), (sealed / "cat.jpg.kqf").string(), catPdf.string()},
                    options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pdfPages(catPdf), 1);

    // Nothing deciphered went to disk on the way (Qt may make its runtime
    // folder there, with nothing in it).
    for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
    // Counts direct entries only, without going into sealed or tmp. The folder plain is not among
    // the 7 because it was removed above; a new file written to dir before this point changes the
    // number.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 7);   // pass, wrong, sealed, tmp, 2 PDFs, 1 text

    // The wrong pass phrase: the picture does not decode; nothing is
    // written and a PDF already there stays as it was.
    const std::string before = slurp(catPdf);
    r = vlmrun::run({"print", "--pass-file", (dir / "wrong").string(), (sealed / "cat.jpg.kqf").string(), catPdf.string()},
                    options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Please check your pass phrase"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(catPdf), before);
    // The refused runs from here on share this one name, and it must still be absent after each.
    const fs::path none = dir / "none.pdf";
    r = vlmrun::run({"print", "--pass-file", (dir / "wrong").string(), (sealed / "cat.jpg.kqf").string(), none.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(none));

    // A damaged file: cut short inside its picture's header.
    const fs::path cut = sealed / "cut.jpg.kqf";
    // Cuts a copy, so the whole file stays usable. The pass phrase is the right one here, which
    // leaves the shortened content as the reason for the failure.
    fs::copy_file(sealed / "cat.jpg.kqf", cut);
    fs::resize_file(cut, 100);
    r = vlmrun::run({"print", "--pass-file", (dir / "pass").string(), cut.string(), none.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(none));

    // No pass phrase and no terminal to ask at.
    r = vlmrun::run({"print", (sealed / "diary.txt.kqf").string(), none.string()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--pass-file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(none));
    // Only the PDFs and the text pdftotext wrote: no temporary PDF left.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".pdf."), std::string::npos) << entry.path();
    }
}

TEST_F(VlmPrint, AgeFilesRenderAndPrintOrAreRefused)
{
    const std::string phrase = "age pass for render";
    std::ofstream(dir / "pass") << phrase << "\n";
    std::ofstream(dir / "wrong") << "not the pass phrase here\n";
    // The key comes from the phrase without the newline that the pass file holds. The good cases
    // below therefore work only if vlm drops the line end when it reads that file.
    AgeWriter writer(std::span(reinterpret_cast<const std::uint8_t*>(phrase.data()), phrase.size()), 4);
    const std::string note = "An age note for vlm.\n";
    const std::vector<std::uint8_t> sealed =
        writer.encipher(std::span(reinterpret_cast<const std::uint8_t*>(note.data()), note.size()));
    // Writes the bytes and hands back the path as text, ready to be used as an argument. The
    // stream closes at the end of its statement, before the path is returned.
    const auto save = [&](const fs::path& path, std::vector<std::uint8_t> bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path.string();
    };
    const std::string good = save(dir / "note.txt.age", sealed);
    std::vector<std::uint8_t> flipped = sealed;
    // Changes a single bit near the end and leaves the start of the file as it was. The right pass
    // phrase is therefore still accepted, and the error must speak of damage, not of the pass
    // phrase.
    flipped[flipped.size() - 2] ^= 0x01;
    const std::string damaged = save(dir / "damaged.txt.age", flipped);
    // Seven bytes with no age header at all. The file must be refused as damaged, not shown as the
    // plain text it contains.
    const std::string headless = save(dir / "plain.txt.age", {'n', 'o', 't', ' ', 'a', 'g', 'e'});
    // One run of vlm and its expected outcome; passFile is a name inside the test's folder, while
    // input is a full path.
    struct Case {
        const char* command;
        std::string input;
        const char* passFile;
        int status;
        const char* said;   // on standard error
    };
    const Case cases[] = {
        {"render", good, "pass", 0, ""},
        {"print", good, "pass", 0, ""},
        {"render", good, "wrong", 1, "The picture cannot be decrypted. Please check your pass phrase"},
        {"print", good, "wrong", 1, "The picture cannot be decrypted. Please check your pass phrase"},
        {"render", damaged, "pass", 1, "is damaged or was changed"},
        {"print", damaged, "pass", 1, "is damaged or was changed"},
        {"render", headless, "pass", 1, "is damaged or was changed"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / (std::string(c.command) == "render" ? "out.png" : "out.pdf");
        // Removes the output of the case before, since out.png or out.pdf from a successful run
        // would otherwise make a refused one look as if it had written something.
        fs::remove(out);
        const auto r = vlmrun::run({c.command, "--pass-file", (dir / c.passFile).string(), c.input, out.string()});
        EXPECT_EQ(r.status, c.status) << c.command << ' ' << c.input << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.command << ' ' << c.input << ": " << r.err;
        // The output must exist exactly when the run succeeded, so a refusal that leaves a partial
        // file fails here too.
        EXPECT_EQ(fs::exists(out), c.status == 0) << c.command << ' ' << c.input;
    }
}
