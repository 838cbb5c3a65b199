#pragma once

#include "cli/vlmtexts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// One command's command line through Qt's parser: --help and --version,
// errors for unknown options and missing values in the parser's words, "--"
// ending the options, exit status 2 for bad usage. A command declares its
// options in one list, so that another option is one more line there.
class CommandLine {
public:
    // label names the command in messages and help ("vlm encrypt"); usage
    // is what follows it on the help's first line ("[OPTION]... FILE...").
    CommandLine(std::string label, const QString& usage, const QString& description,
                std::initializer_list<QCommandLineOption> options);

    // One more option, after those of the list.
    void addOption(const QCommandLineOption& option) { m_parser.addOption(option); }
    // Arguments other than options, for the help.
    void addArgument(const QString& name, const QString& description, const QString& syntax = {});
    // Text at the end of the help.
    void setEpilogue(const QString& text) { m_epilogue = text; }
    // Arguments after the first one other than an option are left unparsed
    // (the command dispatcher hands them to a sub-command).
    void stopAtFirstArgument();

    // Parses argv (argv[0] is the command's name). Returns the exit status
    // when the command ends here: 0 after --help or --version, 2 after a
    // usage error said on standard error; nothing when it goes on.
    std::optional<int> parse(int argc, char** argv);

    // Values and arguments as the bytes they were given as: a file name
    // need not be valid in any encoding.
    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    std::string value(const QString& name) const;
    std::vector<std::string> arguments() const;

    // Says a usage error on standard error with the hint to --help; returns
    // the exit status for it.
    int usageError(const QString& message) const;
    QString helpText() const;
    const char* label() const { return m_label.c_str(); }

private:
    int usageError(const std::string& message) const;

    std::string m_label;
    QString m_usage;
    QString m_epilogue;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

// What --version prints.
void printVersion();
