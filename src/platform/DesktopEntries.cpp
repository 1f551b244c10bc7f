/*
 * Builds desktop-entry text from a Launcher and writes it through QSaveFile with executable
 * permissions. Autostart writes one entry in the config folder's autostart directory. Shortcuts
 * write the same text to both the desktop and the applications folder. EntryText's empty answer
 * for a field with a line break stops any write.
 */
#include "DesktopEntries.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr auto kProgramFile = "melodex";
constexpr auto kEntrySuffix = ".desktop";

// Exec quoting: the path goes in double quotes with the characters the
// specification reserves escaped, '%' doubled so it is no field code, and
// every backslash escaped once more because the value is a string.
QString QuotedExec(const QString& program) {
    // Backslashes are doubled last, so they include the escapes added in the loop. Example:
    // /opt/$x becomes "/opt/\$x" in the loop, then "/opt/\\$x" in the written value.
    QString quoted;
    for (const QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    quoted.replace('%', QLatin1String("%%"));
    quoted.replace('\\', QLatin1String("\\\\"));
    return quoted;
}

bool HasLineBreak(const QString& text) {
    return text.contains('\n') || text.contains('\r');
}

bool WriteEntry(const QString& path, const QString& text) {
    // Empty text is EntryText's refusal, so nothing is written. The folder is created first
    // because QSaveFile does not create it.
    if (text.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    // Desktops start only launchers marked executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    // The old file stays in place until commit succeeds.
    return file.commit();
}

} // namespace

QString DesktopEntries::EntryText(const Launcher& launcher, bool autostart) {
    for (const QString* field :
         {&launcher.name, &launcher.comment, &launcher.program, &launcher.icon})
        if (HasLineBreak(*field))
            return {};
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += "Name=" + launcher.name + '\n';
    if (!launcher.comment.isEmpty())
        text += "Comment=" + launcher.comment + '\n';
    text += "Exec=" + QuotedExec(launcher.program) + '\n';
    if (!launcher.icon.isEmpty())
        text += "Icon=" + launcher.icon + '\n';
    text += QStringLiteral("Terminal=false\nCategories=AudioVideo;Audio;Network;\n");
    if (autostart)
        text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text;
}

QString DesktopEntries::AutorunPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" +
           kProgramFile + kEntrySuffix;
}

bool DesktopEntries::SetAutorun(bool on, const QString& programDirectory) {
    const QString path = AutorunPath();
    // Succeeds when no entry is there, or when removing it worked.
    if (!on)
        return !QFileInfo::exists(path) || QFile::remove(path);
    QString directory = programDirectory;
    if (!directory.endsWith('/'))
        directory += '/';
    // A slash is added when missing, so "/opt/app" and "/opt/app/" both give /opt/app/melodex.
    const Launcher launcher{QString::fromLatin1(kProgramFile), QString(), directory + kProgramFile,
                            QString()};
    return WriteEntry(path, EntryText(launcher, true));
}

QStringList DesktopEntries::ShortcutPaths(const QString& name) {
    QStringList paths;
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::ApplicationsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            paths << folder + '/' + name + kEntrySuffix;
    }
    return paths;
}

bool DesktopEntries::CreateShortcuts(const Launcher& launcher) {
    const QString text = EntryText(launcher, false);
    const QStringList paths = ShortcutPaths(launcher.name);
    // Starts false when a folder location was unavailable, so a skipped folder makes the result
    // false. WriteEntry comes before the &&, so every path is still written after an earlier
    // failure.
    bool all = paths.size() == 2;
    for (const QString& path : paths)
        all = WriteEntry(path, text) && all;
    return all;
}
