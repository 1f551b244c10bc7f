#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of a start.
struct CommandLine {
    enum class Registration { None, Register, Unregister };

    // "RegServer" or "UnregServer" after a '-' or '/', in any letter case,
    // counts only as the very last thing on the command line.
    Registration registration = Registration::None;
    // "Embedding" or "Automation" as a '-' or '/' switch: a windowless server start.
    bool serverStart = false;
    // --data-dir DIR: keep the data files there.
    QString dataDir;
    // --engine URL: use the music engine at URL for this run (the demo engine).
    QString engine;
    // --search KEYWORD [--type T] [--pages N]: search without a window and print the rows.
    QString search;
    QString searchType;
    QString searchPages;
    bool searchRequested = false;
    // --download [URL ...] [--mirrors URL ...] [--save-dir DIR] [--jobs N] [--proxy P]:
    // download without a window. Each job is its address followed by its mirrors.
    bool downloadRequested = false;
    QList<QStringList> downloadJobs;
    QString saveDir;
    QString downloadJobsLimit;
    QString proxy;
    // Why the download options cannot be used; empty when they can.
    QString downloadProblem;
    bool helpRequested = false;
    bool versionRequested = false;
    // Options this program does not know; they are reported and ignored.
    QStringList unknownOptions;

    // arguments: as the process received them, the program path first.
    static CommandLine parse(const QStringList& arguments);
    static QString helpText();

    static Registration findRegistrationSwitch(const QString& commandLine);

private:
    // The addresses after --download, each --mirrors list joined to the job before it.
    void parseDownloadJobs(const QStringList& afterProgram);
};
