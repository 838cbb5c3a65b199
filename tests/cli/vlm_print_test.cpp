#include "vlmrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int pdfPages(const fs::path& path)
{
    const std::string pdf = slurp(path);
    const std::regex page("/Type\\s*/Page\\b(?!s)");
    return int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

class VlmPrint : public testing::Test {
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(pdfPages(pdf), 3);

    const std::string corpus = VELMORA_CORPUS_DIR;
    for (const char* file : {"/jpeg/irs_progressive_cat.jpg", "/rtf/rtfjs_simple1.rtf", "/wmf/pillow_drawing.wmf"}) {
        const fs::path out = dir / "picture.pdf";
        fs::remove(out);
        const auto r = vlmrun::run({"print", corpus + file, out.string()});
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        EXPECT_GE(pdfPages(out), 1) << file;
    }
}

TEST_F(VlmPrint, WhatCannotBePrintedIsRefused)
{
    const fs::path notPicture = dir / "broken.jpg";
    std::ofstream(notPicture) << "not a picture";
    auto r = vlmrun::run({"print", notPicture.string(), (dir / "a.pdf").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unknown picture format"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "a.pdf"));

    r = vlmrun::run({"print", (dir / "missing.txt").string(), (dir / "b.pdf").string()});
    EXPECT_EQ(r.status, 1);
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
