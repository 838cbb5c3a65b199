#pragma once

#include "settings/settingsstore.h"
#include "tests/common/answeringsink.h"
#include "testsupport.h"
#include "dialogs/settingsform.h"
#include "viewer/viewform.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A main window with its settings dialog on a private store and folder;
// message boxes are recorded instead of shown.
class ViewerTest : public testing::Test {
protected:
    struct Message {
        QString text;
        QMessageBox::Icon icon;
    };

    void SetUp() override
    {
        QDir().mkpath(home.path() + "/files");
        storePath = home.path() + "/config/Velmora.reg";
        RegistryStore::instance().useFile(storePath);
        sink.onMessage = [this](const QString& text, QMessageBox::Icon icon) {
            messages.push_back({text, icon});
            return answer;
        };
        // Dialogs are answered by the test; unless told, they are cancelled
        // (the start-up asks for a pass phrase when none is remembered).
        sink.onDialog = [this](QDialog& dialog) { return dialogAnswer ? dialogAnswer(dialog) : int(QDialog::Rejected); };
        QDir::setCurrent(home.path() + "/files");
    }

    void TearDown() override
    {
        settings.reset();
        form.reset();
        RegistryStore::instance().useFile(RegistryStore::defaultPath());
    }

    // Creates the windows and runs the deferred start-up.
    void start(const QStringList& commandLine = {})
    {
        form = std::make_unique<TViewForm>(sink);
        form->CommandLine = commandLine;
        settings = std::make_unique<TSettingsForm>(form.get());
        form->setSettingsForm(settings.get());
        form->show();
        QCoreApplication::processEvents();
        form->WMStartup();
    }

    // Ends the run the way the program does: the settings dialog first.
    void finish()
    {
        settings.reset();
        form.reset();
    }

    QString folder(const QString& sub = {}) const
    {
        return sub.isEmpty() ? home.path() + "/files" : home.path() + "/files/" + sub;
    }

    QTemporaryDir home;
    QString storePath;
    // Where the windows' message boxes and dialogs go.
    AnsweringSink sink;
    std::vector<Message> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::function<int(QDialog&)> dialogAnswer;
    std::unique_ptr<TViewForm> form;
    std::unique_ptr<TSettingsForm> settings;
};
