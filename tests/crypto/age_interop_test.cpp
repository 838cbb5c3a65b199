// Interoperability with the age tool, both ways: what the writer makes
// opens with `age -d`, and what `age -p` makes opens here. The tool reads
// pass phrases only from a terminal, so it runs on a pseudo-terminal.

#include "agetest.h"

#include "crypto/agekeycache.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace agetest;
using namespace cryptotest;

namespace {

const char* const kAge = "/usr/bin/age";
const std::string kPass = "interop pass phrase, with ümlaut";
const std::size_t kSizes[] = {0, 1, 65535, 65536, 65537, 2 * 65536, 2 * 65536 + 1};

// The tool started with a pseudo-terminal as its controlling terminal and
// standard streams; every prompt for a pass phrase is answered.
class AgeAtTerminal {
public:
    explicit AgeAtTerminal(const std::vector<std::string>& args)
    {
        m_child = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_child == 0) {
            std::vector<char*> argv{const_cast<char*>(kAge)};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(kAge, argv.data());
            ::_exit(127);
        }
    }

    ~AgeAtTerminal()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    AgeAtTerminal(const AgeAtTerminal&) = delete;
    AgeAtTerminal& operator=(const AgeAtTerminal&) = delete;

    // Answers each prompt with the pass phrase until the tool ends (or a
    // minute passes); returns its exit status.
    int run(const std::string& passPhrase)
    {
        std::size_t answered = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, 1000) < 0) {
                break;
            }
            if (fd.revents != 0) {
                char buffer[1024];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0) {
                    break; // the terminal closed: the tool ended
                }
                m_screen.append(buffer, static_cast<std::size_t>(n));
            }
            while (prompts() > answered) {
                const std::string line = passPhrase + "\n";
                if (::write(m_master, line.data(), line.size()) != ssize_t(line.size())) {
                    return -1;
                }
                ++answered;
            }
        }
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& screen() const { return m_screen; }

private:
    std::size_t prompts() const
    {
        std::size_t count = 0;
        for (std::size_t at = m_screen.find("passphrase"); at != std::string::npos;
             at = m_screen.find("passphrase", at + 1)) {
            ++count;
        }
        return count;
    }

    int m_master = -1;
    pid_t m_child = -1;
    std::string m_screen;
};

class AgeInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access(kAge, X_OK) != 0) {
            GTEST_SKIP() << "the age tool is not installed at " << kAge << " (Debian package \"age\")";
        }
    }
};

} // namespace

TEST_F(AgeInterop, WhatTheWriterMakesOpensWithTheTool)
{
    TempFolder folder;
    // A low work factor keeps the run short; the tool takes any up to 22.
    AgeWriter writer(phrase(kPass), 10);
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const Bytes plain = patternBytes(size);
        writeFile(folder / "plain", plain);
        writer.encipherFile(folder / "plain", folder / "plain.age");
        std::filesystem::remove(folder / "back");
        AgeAtTerminal age({"-d", "-o", folder / "back", folder / "plain.age"});
        ASSERT_EQ(age.run(kPass), 0) << age.screen();
        // The tool makes its output file at its first byte of plaintext.
        EXPECT_EQ(std::filesystem::exists(folder / "back") ? readFile(folder / "back") : Bytes(), plain);
    }
}

TEST_F(AgeInterop, WhatTheToolMakesOpensHere)
{
    TempFolder folder;
    AgeKeyCache cache;
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const Bytes plain = patternBytes(size);
        writeFile(folder / "plain", plain);
        std::filesystem::remove(folder / "plain.age");
        AgeAtTerminal age({"-p", "-o", folder / "plain.age", folder / "plain"});
        ASSERT_EQ(age.run(kPass), 0) << age.screen();
        EXPECT_EQ(plainOf(decipherAgeFileToMemory(folder / "plain.age", phrase(kPass), cache, 1u << 30)), plain);
        decipherAgeFile(folder / "plain.age", folder / "back", phrase(kPass), cache);
        EXPECT_EQ(readFile(folder / "back"), plain);
    }
    // Each file its own salt: one derivation per file, the second run of
    // each found its key in the cache.
    EXPECT_EQ(cache.derivations(), std::size(kSizes));
}

TEST_F(AgeInterop, TheToolRefusesAWrongPassPhraseForOurFile)
{
    // Guards the test's own driver: a pass phrase that reaches the tool
    // wrongly would fail this way too.
    TempFolder folder;
    writeFile(folder / "plain.age", AgeWriter(phrase(kPass), 10).encipher(bytesOf("x")));
    AgeAtTerminal age({"-d", "-o", folder / "back", folder / "plain.age"});
    EXPECT_NE(age.run(kPass + "!"), 0) << age.screen();
    EXPECT_FALSE(std::filesystem::exists(folder / "back"));
}
