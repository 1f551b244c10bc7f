/*
 * Tests SecretStore in three ways. A secret written with either backend must read back through a
 * second store on the same file. The file must be readable and writable by its owner alone. A
 * write asked through writeLater just before the program quits must still reach the file. For that
 * last check the test binary starts itself again with kWriteAndQuit and a path, and main sends
 * that run to WriteAndQuit instead of the test runner.
 */
#include "SecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The child's part of writeAskedJustBeforeQuitIsKept: asks for a write and
// ends the program at once.
constexpr auto kWriteAndQuit = "--write-and-quit";

// Returns without running the event loop, so the store and app are destroyed right after
// writeLater; the parent's read of "last" passes only if the write still lands. argv[2] is the
// file path, since main only comes here when argc is 3.
int WriteAndQuit(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SecretStore store(SecretStore::Backend::FileOnly, QString::fromLocal8Bit(argv[2]));
    store.writeLater("ProxyPassword", "last", &app, [](bool) {});
    return 0;
}
} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void fileKeepsSecretsPrivate_data();
    void fileKeepsSecretsPrivate();
    void writeAskedJustBeforeQuitIsKept();
};

void TestSecretStore::fileKeepsSecretsPrivate_data() {
    QTest::addColumn<SecretStore::Backend>("backend");
    QTest::newRow("file only") << SecretStore::Backend::FileOnly;
    // Test machines run no keyring: the store must notice and use its file.
    QTest::newRow("keyring first, none running") << SecretStore::Backend::KeyringFirst;
}

void TestSecretStore::fileKeepsSecretsPrivate() {
    QFETCH(SecretStore::Backend, backend);
    QTemporaryDir dir;
    const QString path = dir.filePath("secrets.reg");
    SecretStore store(backend, path);
    QVERIFY(!store.read("ProxyPassword"));
    // The value mixes punctuation, a space and CJK characters to test the round trip, and the next
    // line reads it through a fresh store rather than this object.
    QVERIFY(store.write("ProxyPassword", "p@ss 密码"));
    QCOMPARE(SecretStore(backend, path).read("ProxyPassword"), QString("p@ss 密码"));
    // User bits are masked out because they describe the current user, here the owner; what
    // remains must be exactly owner read and write, so any group or other bit fails.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(store.remove("ProxyPassword"));
    QVERIFY(!store.read("ProxyPassword"));
}

void TestSecretStore::writeAskedJustBeforeQuitIsKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath("secrets.reg");
    // Five runs, since a pending write racing the exit may not show on one; removing first means
    // each run's "last" comes from that run's child.
    for (int run = 0; run < 5; ++run) {
        QVERIFY(SecretStore(SecretStore::Backend::FileOnly, path).remove("ProxyPassword"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {kWriteAndQuit, path});
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(SecretStore(SecretStore::Backend::FileOnly, path).read("ProxyPassword"),
                 QString("last"));
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], kWriteAndQuit) == 0)
        return WriteAndQuit(argc, argv);
    QCoreApplication app(argc, argv);
    TestSecretStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_secretstore.moc"
