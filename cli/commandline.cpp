/*
 * Wraps Qt's parser so that commands share the same help, version and usage-error behaviour. The
 * constructor and the add methods declare what is accepted, parse() must come next, and value()
 * and arguments() read the result. Arguments cross into QString as Latin-1 and back the same way,
 * which keeps every byte: 0xE9 becomes U+00E9 and then 0xE9 again.
 */
#include "cli/commandline.h"

#include "resources/constants.h"

#include <cstdio>

namespace {

constexpr int kBadUsage = 2;

} // namespace

CommandLine::CommandLine(std::string label, const QString& usage, const QString& description,
                         std::initializer_list<QCommandLineOption> options)
    : m_label(std::move(label))
    , m_usage(usage)
    , m_help({QStringLiteral("h"), QStringLiteral("help")}, vlmQText(VlmText::HelpOption))
    , m_version(QStringLiteral("version"), vlmQText(VlmText::VersionOption))
{
    m_parser.setApplicationDescription(description);
    for (const QCommandLineOption& option : options) {
        m_parser.addOption(option);
    }
    // Added after the command's own options, so the help lists them in that order.
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
}

void CommandLine::addArgument(const QString& name, const QString& description, const QString& syntax)
{
    m_parser.addPositionalArgument(name, description, syntax);
}

void CommandLine::stopAtFirstArgument()
{
    // In "vlm encrypt -f x" this keeps -f from being rejected here; encrypt, -f and x all come
    // back as arguments.
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

std::optional<int> CommandLine::parse(int argc, char** argv)
{
    // Each byte one character, so that every argument comes back as it was
    // given (the option names are ASCII).
    QStringList words;
    for (int i = 0; i < argc; ++i) {
        words.append(QString::fromLatin1(argv[i]));
    }
    // parse() only reports, where Qt's process() would print and exit by itself; the caller keeps
    // control of the status.
    if (!m_parser.parse(words)) {
        // The error text may quote an argument, so it goes back through Latin-1 to the bytes
        // typed; the QString overload converts to the local encoding instead.
        return usageError(m_parser.errorText().toLatin1().toStdString());
    }
    // Looked at only after a clean parse, so --help beside an unknown option still gives status 2.
    // With both --help and --version, help wins.
    if (m_parser.isSet(m_help)) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (m_parser.isSet(m_version)) {
        printVersion();
        return 0;
    }
    return std::nullopt;
}

std::string CommandLine::value(const QString& name) const
{
    return m_parser.value(name).toLatin1().toStdString();
}

std::vector<std::string> CommandLine::arguments() const
{
    std::vector<std::string> result;
    for (const QString& argument : m_parser.positionalArguments()) {
        result.push_back(argument.toLatin1().toStdString());
    }
    return result;
}

int CommandLine::usageError(const QString& message) const
{
    return usageError(message.toLocal8Bit().toStdString());
}

int CommandLine::usageError(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", m_label.c_str(), message.c_str());
    // The table text is the format and must hold one %s, for the label.
    std::fprintf(stderr, vlmText(VlmText::TryHelp), m_label.c_str());
    std::fputc('\n', stderr);
    return kBadUsage;
}

QString CommandLine::helpText() const
{
    // The parser's usage line names the running program; ours names the
    // command as it is typed.
    QString text = m_parser.helpText();
    const qsizetype lineEnd = text.indexOf(u'\n');
    // Only the first line is replaced, for example by "Usage: vlm encrypt [OPTION]... FILE..."; a
    // text without a line break is replaced whole.
    text.replace(0, lineEnd < 0 ? text.size() : lineEnd,
                 QStringLiteral("Usage: ") + QString::fromStdString(m_label) + u' ' + m_usage);
    if (!m_epilogue.isEmpty()) {
        text += u'\n' + m_epilogue + u'\n';
    }
    return text;
}

void printVersion()
{
    std::printf("vlm %s\n", kProgramVersion);
}
