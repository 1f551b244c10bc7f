/*
 * Drives the settings, proxy and save-as dialogs and the folder picker the way a user would. Each
 * control is found by its numeric id through DialogTesting::Control, and the message boxes the
 * dialogs open are answered through DialogTesting::Answer. Each test builds fresh AppSettings or
 * save choices and passes a save callback that records its calls, then checks what reached the
 * settings or the callbacks. A refused value leaves the dialog open with result 0 and the settings
 * untouched. The folder picker's chooser is static state set through SetChooser, so
 * folderPickerAddsSeparator replaces it and finally passes nullptr to bring back the real file
 * dialog.
 */
#include "CFolderPicker.h"
#include "CProxyDlg.h"
#include "CSaveAsDlg.h"
#include "CSettingsDlg.h"
#include "CUpDownCtrl.h"
#include "support/DialogTesting.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsDlg : public QObject {
    Q_OBJECT
private slots:
    void numbersOutsideOneToTenAreRefused_data();
    void numbersOutsideOneToTenAreRefused();
    void okCopiesTheFields();
    void upDownWrapsAtTheEnds();
    void proxyPortMustBeUnsigned_data();
    void proxyPortMustBeUnsigned();
    void proxyOkSavesAtOnce();
    void proxyOkKeepsAPasswordThatArrivedLater();
    void saveDialogRebuildsTheName();
    void saveDefaultsTakesTypedDirectory();
    void folderPickerAddsSeparator();
};

using DialogTesting::Control;

// Field 1011 holds the search pages and 1012 the job count, as okCopiesTheFields shows. Text
// outside 1 to 10 gets the range message; text that is no integer, the empty field included, gets
// the other message.
void TestSettingsDlg::numbersOutsideOneToTenAreRefused_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString range = "“请填入一个在1和10之间的整数。”";
    QTest::newRow("pages 0") << 1011 << "0" << range;
    QTest::newRow("pages 11") << 1011 << "11" << range;
    QTest::newRow("jobs 11") << 1012 << "11" << range;
    QTest::newRow("jobs not a number") << 1012 << "six"
                                       << "请键入一个整数。";
    QTest::newRow("pages empty") << 1011 << ""
                                 << "请键入一个整数。";
}

void TestSettingsDlg::numbersOutsideOneToTenAreRefused() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    AppSettings settings;
    CSettingsDlg dialog(
        settings, [] {}, nullptr);
    // The dialog is shown and exposed so the warning can open over it and the focus can return to
    // the field.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Control<QLineEdit>(&dialog, field)->setText(text);
    // Button 1 is the dialog's OK.
    QTest::mouseClick(Control<QPushButton>(&dialog, 1), Qt::LeftButton);
    // The warning is open over the dialog; once read, the field has the focus again.
    QCOMPARE(DialogTesting::Answer(QMessageBox::Ok), message);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QTRY_COMPARE(dialog.focusWidget(), Control(&dialog, field));
    // Both numbers keep their AppSettings defaults of 2 pages and 6 jobs.
    QCOMPARE(settings.nSearchPages, 2);
    QCOMPARE(settings.nMaxJobs, 6);
}

void TestSettingsDlg::okCopiesTheFields() {
    AppSettings settings;
    CSettingsDlg dialog(
        settings, [] {}, nullptr);
    // accept() is called directly, so the fields are checked and copied without the dialog being
    // shown.
    Control<QLineEdit>(&dialog, 1002)->setText("/srv/songs");
    Control<QLineEdit>(&dialog, 1011)->setText("10");
    Control<QLineEdit>(&dialog, 1012)->setText(" 1");
    Control<QCheckBox>(&dialog, 1060)->setChecked(true);
    Control<QCheckBox>(&dialog, 1006)->setChecked(true);
    Control<QCheckBox>(&dialog, 1009)->setChecked(false);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The save folder gains a trailing slash, and " 1" with its leading space is still taken as 1.
    QCOMPARE(settings.strSaveDir, QString("/srv/songs/"));
    QCOMPARE(settings.nSearchPages, 10);
    QCOMPARE(settings.nMaxJobs, 1);
    // Checkbox 1060 sets naming by artist, 1006 sets the no-prompt flag, and 1009, cleared, leaves
    // nCreateCut at 0.
    QCOMPARE(settings.naming.nByArtist, 1);
    QCOMPARE(settings.naming.nByTitle, 0);
    QCOMPARE(settings.nNoPrompt, 1);
    QCOMPARE(settings.nCreateCut, 0);
}

void TestSettingsDlg::upDownWrapsAtTheEnds() {
    AppSettings settings;
    settings.nSearchPages = 10;
    settings.nMaxJobs = 1;
    CSettingsDlg dialog(
        settings, [] {}, nullptr);
    auto* pages = Control<QLineEdit>(&dialog, 1011);
    auto* jobs = Control<QLineEdit>(&dialog, 1012);
    // Up-down 1010 steps the pages field and 1013 the job field; stepping up from 10 wraps to 1,
    // and stepping down from 1 wraps to 10.
    Control<CUpDownCtrl>(&dialog, 1010)->Step(1);
    QCOMPARE(pages->text(), QString("1"));
    Control<CUpDownCtrl>(&dialog, 1013)->Step(-1);
    QCOMPARE(jobs->text(), QString("10"));
    // Arrow keys in the field step it as well.
    QTest::keyClick(jobs, Qt::Key_Down);
    QCOMPARE(jobs->text(), QString("9"));
    pages->setText("junk");
    // Unparsable text counts as no number, and a step up from it gives 1.
    QTest::keyClick(pages, Qt::Key_Up);
    QCOMPARE(pages->text(), QString("1"));
}

void TestSettingsDlg::proxyPortMustBeUnsigned_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("accepted");
    // Ports from 0 to 65535 are accepted, so 0 passes and 65536 does not.
    QTest::newRow("port") << "1080" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("text") << "socks" << false;
    QTest::newRow("too large") << "65536" << false;
}

void TestSettingsDlg::proxyPortMustBeUnsigned() {
    QFETCH(QString, port);
    QFETCH(bool, accepted);
    AppSettings settings;
    int saves = 0;
    CProxyDlg dialog(
        settings, [&] { ++saves; }, nullptr);
    Control<QLineEdit>(&dialog, 1052)->setText(port);
    dialog.accept();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(saves, accepted ? 1 : 0);
    // Waits only 50 ms for a message box that should not open, and up to 5 s for one that should.
    QCOMPARE(DialogTesting::OpenQuestion(accepted ? 50 : 5000) != nullptr, !accepted);
    if (!accepted)
        QCOMPARE(DialogTesting::Answer(QMessageBox::Ok), QString("“请填入一个正整数。”"));
}

void TestSettingsDlg::proxyOkSavesAtOnce() {
    AppSettings settings;
    QList<AppSettings> saved;
    CSettingsDlg dialog(
        settings, [&] { saved << settings; }, nullptr);
    // Button 1054 opens the proxy dialog as a child of the settings dialog.
    QTest::mouseClick(Control<QPushButton>(&dialog, 1054), Qt::LeftButton);
    auto* proxy = dialog.findChild<CProxyDlg*>();
    QVERIFY(proxy);
    QVERIFY(proxy->isVisible());
    Control<QLineEdit>(proxy, 1051)->setText("127.0.0.1");
    Control<QLineEdit>(proxy, 1052)->setText("1080");
    Control<QLineEdit>(proxy, 1053)->setText("me");
    // The password is typed key by key so the field counts as edited; an untouched field keeps the
    // stored password, as the next test shows.
    QTest::keyClicks(Control<QLineEdit>(proxy, 1013), "pw");
    // Radio button 1049 selects SOCKS5.
    Control<QRadioButton>(proxy, 1049)->setChecked(true);
    proxy->accept();
    // Rejecting the settings dialog afterwards undoes nothing: the proxy OK has already copied the
    // fields and saved once.
    dialog.reject();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(settings.strProxyHost, QString("127.0.0.1"));
    QCOMPARE(settings.nProxyPort, 1080);
    QCOMPARE(settings.strProxyUser, QString("me"));
    QCOMPARE(settings.strProxyPassword, QString("pw"));
    QCOMPARE(settings.nProxyType, ProxyType::Socks5);
}

// The keyring answers after the dialog opened: OK without touching the
// password field keeps the answer instead of the empty field.
void TestSettingsDlg::proxyOkKeepsAPasswordThatArrivedLater() {
    AppSettings settings;
    CSettingsDlg dialog(
        settings, [] {}, nullptr);
    QTest::mouseClick(Control<QPushButton>(&dialog, 1054), Qt::LeftButton);
    auto* proxy = dialog.findChild<CProxyDlg*>();
    QVERIFY(proxy);
    // Set after the proxy dialog opened, as a late keyring answer would be.
    settings.strProxyPassword = "from the keyring";
    Control<QLineEdit>(proxy, 1053)->setText("me");
    proxy->accept();
    QCOMPARE(settings.strProxyPassword, QString("from the keyring"));
}

void TestSettingsDlg::saveDialogRebuildsTheName() {
    CSaveAsDlg::Choices initial;
    initial.strSaveDir = "/music/";
    initial.naming.nByTitle = 1;
    // The URL name wins; otherwise title then artist, with the title alone when neither flag is
    // set.
    const auto build = [](const NamingFlags& flags) {
        if (flags.nByUrlName)
            return QString("song.mp3");
        QString name = QString(flags.nByTitle ? "晴天" : "") + (flags.nByArtist ? "周" : "");
        return (name.isEmpty() ? QString("晴天") : name) + ".mp3";
    };
    CSaveAsDlg dialog(
        initial, build, [](const CSaveAsDlg::Choices&) {}, nullptr);
    auto* name = Control<QLineEdit>(&dialog, 1004);
    QCOMPARE(name->text(), QString("晴天.mp3"));
    name->setText("typed over");
    // Ticking artist (1060) rebuilds the name from the flags and drops the text typed over it:
    // title plus artist gives 晴天周.mp3.
    QTest::mouseClick(Control<QCheckBox>(&dialog, 1060), Qt::LeftButton);
    QCOMPARE(name->text(), QString("晴天周.mp3"));
    // Checkbox 1058 switches to the URL name, and CurrentChoices reflects that flag.
    QTest::mouseClick(Control<QCheckBox>(&dialog, 1058), Qt::LeftButton);
    QCOMPARE(name->text(), QString("song.mp3"));
    QCOMPARE(dialog.CurrentChoices().naming.nByUrlName, 1);
}

void TestSettingsDlg::saveDefaultsTakesTypedDirectory() {
    CSaveAsDlg::Choices initial;
    initial.strSaveDir = "/music/";
    QList<CSaveAsDlg::Choices> defaults;
    CSaveAsDlg dialog(
        initial, [](const NamingFlags&) { return QString("a.mp3"); },
        [&](const CSaveAsDlg::Choices& c) { defaults << c; }, nullptr);
    // The directory is only typed, so button 1005 must read it from the field and add the slash.
    Control<QLineEdit>(&dialog, 1002)->setText("/typed/dir");
    Control<QCheckBox>(&dialog, 1006)->setChecked(true);
    Control<QCheckBox>(&dialog, 1061)->setChecked(true);
    QTest::mouseClick(Control<QPushButton>(&dialog, 1005), Qt::LeftButton);
    QCOMPARE(defaults.size(), 1);
    QCOMPARE(defaults[0].strSaveDir, QString("/typed/dir/"));
    QCOMPARE(defaults[0].nNoPrompt, 1);
    QCOMPARE(defaults[0].naming.nByAlbum, 1);
    // Saving defaults calls the callback once and leaves the dialog open with result 0.
    QCOMPARE(dialog.result(), 0);
}

void TestSettingsDlg::folderPickerAddsSeparator() {
    QString title;
    // The test chooser records the title and answers /tmp at once, so Browse finishes before it
    // returns.
    CFolderPicker::SetChooser([&](QWidget*, const QString& t, const CFolderPicker::Answer& answer) {
        title = t;
        answer("/tmp");
    });
    QString chosen;
    CFolderPicker::Browse(nullptr, CFolderPicker::Media::WritableOnly,
                          [&](const QString& folder) { chosen = folder; });
    // The answer gains a trailing slash.
    QCOMPARE(chosen, QString("/tmp/"));
    QCOMPARE(title, QString("选择目录"));
    QVERIFY(!CFolderPicker::IsOnOpticalMedia("/tmp"));

    AppSettings settings;
    CSettingsDlg dialog(
        settings, [] {}, nullptr);
    // Browse button 1008 fills the save folder field 1002.
    QTest::mouseClick(Control<QPushButton>(&dialog, 1008), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(&dialog, 1002)->text(), QString("/tmp/"));
    CFolderPicker::SetChooser(
        [](QWidget*, const QString&, const CFolderPicker::Answer& answer) { answer(QString()); });
    QTest::mouseClick(Control<QPushButton>(&dialog, 1008), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(&dialog, 1002)->text(), QString("/tmp/"));

    // The real chooser opens window-modal and answers after the click has returned.
    CFolderPicker::SetChooser(nullptr);
    QTemporaryDir folder;
    QTest::mouseClick(Control<QPushButton>(&dialog, 1008), Qt::LeftButton);
    // The real chooser is found by its object name.
    auto* picker = DialogTesting::OpenDialog<QFileDialog>("folderPicker");
    QVERIFY(picker);
    QCOMPARE(picker->windowModality(), Qt::WindowModal);
    picker->setDirectory(folder.path());
    picker->selectFile(folder.path());
    static_cast<QDialog*>(picker)->accept();
    // QTRY polls because the field changes only after the file dialog answers.
    QTRY_COMPARE(Control<QLineEdit>(&dialog, 1002)->text(), folder.path() + '/');
}

QTEST_MAIN(TestSettingsDlg)
#include "tst_settingsdlg.moc"
