#include "SecretStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void fileKeepsSecretsPrivate_data();
    void fileKeepsSecretsPrivate();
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
    QVERIFY(store.write("ProxyPassword", "p@ss 密码"));
    QCOMPARE(SecretStore(backend, path).read("ProxyPassword"), QString("p@ss 密码"));
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(store.remove("ProxyPassword"));
    QVERIFY(!store.read("ProxyPassword"));
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
