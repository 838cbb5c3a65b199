// vlm at a terminal: the hidden pass phrase prompt, on a pseudo-terminal.

#include "cryptotest.h"
#include "vlmrun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace cryptotest;

namespace {

// vlm started with a pseudo-terminal as its controlling terminal and as
// all three standard streams.
class TerminalSession {
public:
    // forkpty returns in both processes: the child gets 0 and goes on to become vlm, while the
    // test keeps the master side, through which it types and reads the screen.
    TerminalSession(const std::vector<std::string>& args, const std::string& folder)
    {
        m_child = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_child == 0) {
            // The arguments use bare file names, so the child has to be in the test's folder
            // before it starts vlm. _exit leaves without running exit handlers or flushing buffers
            // copied from the test program, and wait() reports the 127.
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(127);
            }
            // execv wants pointers to non-const characters. They point into args, which stays
            // alive until the exec replaces the process.
            std::vector<char*> argv{const_cast<char*>(vlmrun::program())};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(vlmrun::program(), argv.data());
            ::_exit(127);
        }
    }

    // Ends a child still running because an assertion left the test early. After wait() the number
    // is -1, so a process already reaped is not signalled.
    ~TerminalSession()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        ::close(m_master);
    }

    // Reads until the screen shows text (or ten seconds pass).
    bool waitFor(const std::string& text)
    {
        // The deadline is looked at between reads, and a single read may itself wait up to ten
        // seconds. The search covers the screen from the start, so text shown earlier matches at
        // once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_screen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome()) {
                return false;
            }
        }
        return true;
    }

    // A failed ASSERT returns from this function only; the test itself goes on.
    void type(const std::string& text) { ASSERT_EQ(::write(m_master, text.data(), text.size()), ssize_t(text.size())); }

    int wait()
    {
        // Empties the terminal first, because a child blocked on a full terminal buffer would
        // never exit. The loop ends when the child's side closes or nothing arrives for ten
        // seconds.
        while (readSome()) {
        }
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
        // A death by signal is reported as a shell does it: SIGINT is 2, so 128 + 2 gives 130.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Signals the child directly instead of typing Ctrl-C. Call it before wait(), which sets
    // m_child to -1, a number that kill takes to mean all processes it may signal.
    void interrupt() { ::kill(m_child, SIGINT); }
    // Both ends of a pseudo-terminal share their settings on Linux, so the master shows what the
    // child set, even after the child has gone.
    bool echoOn() const
    {
        termios settings{};
        ::tcgetattr(m_master, &settings);
        return (settings.c_lflag & ECHO) != 0;
    }
    const std::string& screen() const { return m_screen; }

private:
    // Adds one chunk of output to the screen. False means silence for ten seconds, an error or the
    // end, and callers cannot tell which.
    bool readSome()
    {
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, 10000) <= 0) {
            return false;
        }
        char buffer[1024];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        m_screen.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int m_master = -1;
    pid_t m_child = -1;
    std::string m_screen;
};

const std::string kPassPhrase = "typed at the terminal";

} // namespace

TEST(VlmTerminal, EncipheringAsksTwiceWithoutEcho)
{
    TempFolder folder;
    std::mt19937 generator(31);
    writeFile(folder / "diary.txt", randomBytes(300, generator));
    TerminalSession session({"encrypt", "diary.txt"}, folder.path());
    ASSERT_TRUE(session.waitFor("Pass phrase: ")) << session.screen();
    // Looked at as soon as the prompt is seen, so vlm has to turn the echo off before it writes
    // the prompt.
    EXPECT_FALSE(session.echoOn());
    session.type(kPassPhrase + "\n");
    ASSERT_TRUE(session.waitFor("Confirm pass phrase: ")) << session.screen();
    session.type(kPassPhrase + "\n");
    EXPECT_EQ(session.wait(), 0) << session.screen();
    EXPECT_EQ(session.screen().find(kPassPhrase), std::string::npos) << session.screen();

    // Enciphers the same file in the test process and compares bytes, which proves that the typed
    // phrase was taken without its newline. The comparison needs output that depends only on
    // phrase and content.
    TempFolder expected;
    runFile(kPassPhrase, true, folder / "diary.txt", expected / "diary.txt.kqf");
    EXPECT_EQ(readFile(folder / "diary.txt.kqf"), readFile(expected / "diary.txt.kqf"));
}

TEST(VlmTerminal, DifferentAnswersAreRefused)
{
    TempFolder folder;
    writeFile(folder / "diary.txt", Bytes(10, 1));
    TerminalSession session({"encrypt", "diary.txt"}, folder.path());
    ASSERT_TRUE(session.waitFor("Pass phrase: "));
    session.type(kPassPhrase + "\n");
    ASSERT_TRUE(session.waitFor("Confirm pass phrase: "));
    // One added character makes the answers differ.
    session.type(kPassPhrase + "!\n");
    EXPECT_EQ(session.wait(), 1);
    EXPECT_NE(session.screen().find("The Pass Phrases do not match. Try again."), std::string::npos);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"diary.txt"});
}

TEST(VlmTerminal, DecipheringAsksOnceAndInterruptGivesTheEchoBack)
{
    TempFolder folder;
    // These bytes need not decipher to anything, as the run is interrupted at the prompt.
    writeFile(folder / "diary.txt.kqf", Bytes(16, 1));
    TerminalSession session({"decrypt", "diary.txt.kqf"}, folder.path());
    ASSERT_TRUE(session.waitFor("Pass phrase: "));
    EXPECT_FALSE(session.echoOn());
    session.interrupt();
    EXPECT_EQ(session.wait(), 130);
    // The child must put the echo back before it ends, since the terminal outlives it.
    EXPECT_TRUE(session.echoOn());
    EXPECT_EQ(folder.names(), std::vector<std::string>{"diary.txt.kqf"});
}

TEST(VlmTerminal, RenderAsksForThePassPhraseOfAnEncipheredFile)
{
    TempFolder folder;
    writeFile(folder / "notes.txt", Bytes{'s', 'e', 'c', 'r', 'e', 't'});
    runFile(kPassPhrase, true, folder / "notes.txt", folder / "notes.txt.kqf");
    // With the original gone, render has only the enciphered file to read, and the listing at the
    // end would show a plain copy left behind.
    std::filesystem::remove(folder / "notes.txt");
    TerminalSession session({"render", "notes.txt.kqf", "notes.png"}, folder.path());
    ASSERT_TRUE(session.waitFor("Pass phrase: ")) << session.screen();
    EXPECT_FALSE(session.echoOn());
    session.type(kPassPhrase + "\n");
    EXPECT_EQ(session.wait(), 0) << session.screen();
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.png", "notes.txt.kqf"}));
}
