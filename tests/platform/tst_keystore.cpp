/*
 * Tests KeyStore, which keeps named string values under backslash-separated key paths in a text
 * file. Values are written through one instance and read through another on the same file. init
 * deletes the file before each test, so every test starts from an empty store.
 */
#include "KeyStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestKeyStore : public QObject {
    Q_OBJECT
private slots:
    void init() { QFile::remove(storePath()); }
    void valuesSurviveAnotherInstance();
    void pathsAndNamesIgnoreCase();
    void removeKeyTakesSubkeysOnly();
    void awkwardTextRoundTrips();
    void unreadableLinesAreSkipped();

private:
    QString storePath() const { return m_dir.filePath("store.reg"); }
    QTemporaryDir m_dir;
};

void TestKeyStore::valuesSurviveAnotherInstance() {
    KeyStore writer(storePath());
    // The empty name is the key's default value, and a second setValue on "Name" replaces the
    // first.
    QVERIFY(writer.setValue("HKCR\\AppID\\X", "", "default"));
    QVERIFY(writer.setValue("HKCR\\AppID\\X", "Name", "one"));
    QVERIFY(writer.setValue("HKCR\\AppID\\X", "Name", "two"));
    KeyStore reader(storePath());
    QCOMPARE(reader.value("HKCR\\AppID\\X", ""), QString("default"));
    QCOMPARE(reader.value("HKCR\\AppID\\X", "Name"), QString("two"));
    // Reading a value that was never set gives an empty result that tests as false.
    QVERIFY(!reader.value("HKCR\\AppID\\X", "Other"));
    QVERIFY(reader.removeValue("HKCR\\AppID\\X", "Name"));
    // The writer sees the reader's removal, so a read is not answered from stale state held in the
    // writer.
    QVERIFY(!writer.value("HKCR\\AppID\\X", "Name"));
}

void TestKeyStore::pathsAndNamesIgnoreCase() {
    KeyStore store(storePath());
    // Key paths and value names match whatever their case; the stored value text comes back as
    // written.
    store.setValue("HKEY_CLASSES_ROOT\\AppID\\Melodex.EXE", "AppID", "{id}");
    QCOMPARE(store.value("hkey_classes_root\\appid\\MELODEX.exe", "appid"), QString("{id}"));
}

void TestKeyStore::removeKeyTakesSubkeysOnly() {
    KeyStore store(storePath());
    store.setValue("R\\AppID\\A", "", "a");
    store.setValue("R\\AppID\\A\\Sub", "", "s");
    store.setValue("R\\AppID\\AB", "", "ab");
    // Removing a key takes its subkeys but not a sibling whose name merely starts the same, like
    // AB, nor the parent.
    QVERIFY(store.removeKey("R\\AppID\\A"));
    QVERIFY(!store.keyExists("R\\AppID\\A"));
    QVERIFY(!store.keyExists("R\\AppID\\A\\Sub"));
    QVERIFY(store.keyExists("R\\AppID\\AB"));
    QVERIFY(store.keyExists("R\\AppID"));
    // Removing a key that does not exist still reports success.
    QVERIFY(store.removeKey("R\\Missing"));
}

void TestKeyStore::awkwardTextRoundTrips() {
    KeyStore store(storePath());
    // Backslashes, quotes, a newline, non-ASCII text and "=" must all survive escaping in the file
    // and be read back by a new instance.
    const QString text = "C:\\Program Files\\\"x\"\n中文=1";
    store.setValue("K", "a \"name\"", text);
    QCOMPARE(KeyStore(storePath()).value("K", "a \"name\""), text);
}

void TestKeyStore::unreadableLinesAreSkipped() {
    QFile file(storePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file has a line before any key, a name with an unbalanced quote and a line with no "=",
    // and only "ok" should be read.
    file.write("garbage before any key\n[K]\n\"ok\"=\"1\"\n\"broken=\"2\nnot a value\n");
    file.close();
    KeyStore store(storePath());
    QCOMPARE(store.value("K", "ok"), QString("1"));
    // Writing rewrites the file, and the readable value must survive that rewrite.
    QVERIFY(store.setValue("K", "new", "3"));
    QCOMPARE(store.value("K", "ok"), QString("1"));
}

QTEST_GUILESS_MAIN(TestKeyStore)
#include "tst_keystore.moc"
