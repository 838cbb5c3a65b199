// vlm: the command-line companion of Velmora, a dispatcher over its
// sub-commands.

#include "cli/commandline.h"
#include "cli/commands.h"
#include "crypto/secretmemory.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    VlmText summary;
};

constexpr SubCommand kSubCommands[] = {
    {"encrypt", runEncrypt, VlmText::EncryptSummary},
    {"decrypt", runDecrypt, VlmText::DecryptSummary},
    {"render", runRender, VlmText::RenderSummary},
    {"print", runPrint, VlmText::PrintSummary},
};

QString description()
{
    QString text = vlmQText(VlmText::ProgramSummary) + QStringLiteral("\n\n") + vlmQText(VlmText::CommandsHeading);
    for (const SubCommand& command : kSubCommands) {
        text += QStringLiteral("\n  %1 %2").arg(QLatin1String(command.name), -9).arg(vlmQText(command.summary));
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // Pass phrases and plaintext that library code copies are overwritten
    // when freed.
    secretmemory::wipeFreedHeapMemory();
    secretmemory::keepOpenSslWorkBuffersSecret();
    CommandLine line("vlm", QStringLiteral("COMMAND [OPTION]... [FILE]..."), description(), {});
    line.addArgument(QStringLiteral("COMMAND"), vlmQText(VlmText::CommandArgument), QStringLiteral("COMMAND"));
    line.setEpilogue(vlmQText(VlmText::CommandHelpHint));
    // The command's own options are its own to parse.
    line.stopAtFirstArgument();
    if (const std::optional<int> status = line.parse(argc, argv)) {
        return *status;
    }
    const std::vector<std::string> arguments = line.arguments();
    if (arguments.empty()) {
        std::fputs(line.helpText().toLocal8Bit().constData(), stderr);
        return 2;
    }
    // The command is the first argument other than an option: what follows
    // it is the command's.
    const int at = argc - int(arguments.size());
    for (const SubCommand& command : kSubCommands) {
        if (arguments.front() == command.name) {
            return command.run(argc - at, argv + at);
        }
    }
    std::fprintf(stderr, "vlm: ");
    std::fprintf(stderr, vlmText(VlmText::UnknownCommand), arguments.front().c_str());
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, vlmText(VlmText::TryHelp), "vlm");
    std::fprintf(stderr, "\n");
    return 2;
}
