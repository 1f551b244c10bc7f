#include "CFolderPicker.h"
#include "CImportOrderDlg.h"
#include "CLibraryList.h"
#include "CLibraryTree.h"
#include "LibraryCommand.h"
#include "LibraryFixture.h"
#include "LibrarySql.h"
#include "support/DialogTesting.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class TestLibraryGui : public QObject {
    Q_OBJECT
private slots:
    void importOrderLeftListWhenRightIsEmpty();
    void importOrderManyPaths();
    void importOrderRightListWins();
    void importOrderShiftKeepsUserOrder();
    void treeSelectionFillsTheList();
    void listMenuFollowsSelection();
    void deletionsWaitForTheAnswer_data();
    void deletionsWaitForTheAnswer();
    void importOrderOpensWithoutANestedLoop();
    void moveAsksAboutATakenNameAndFollowsTheFiles();
};

namespace {
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

void Select(QListWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int row : rows)
        list->item(row)->setSelected(true);
}
} // namespace

void TestLibraryGui::importOrderLeftListWhenRightIsEmpty() {
    const QStringList paths = {"/m/c.mp3", "/m/a.mp3", "/m/b.mp3"};
    CImportOrderDlg dialog(paths);
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    dialog.accept();
    QCOMPARE(dialog.Paths(), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
}

// A big folder: 20,000 rows arrive unsorted and are listed in order.
void TestLibraryGui::importOrderManyPaths() {
    QStringList paths;
    for (int i = 20000; i > 0; --i)
        paths << QStringLiteral("/m/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
    CImportOrderDlg dialog(paths);
    QCOMPARE(dialog.LeftList()->count(), 20000);
    QCOMPARE(dialog.LeftList()->item(0)->text(), "/m/00001.mp3");
    QCOMPARE(dialog.LeftList()->item(19999)->text(), "/m/20000.mp3");
}

void TestLibraryGui::importOrderRightListWins() {
    const QStringList paths = {"/m/d.mp3", "/m/c.mp3", "/m/a.mp3", "/m/b.mp3"};
    CImportOrderDlg dialog(paths);
    Select(dialog.LeftList(), {3});
    dialog.MoveRows(dialog.LeftList(), dialog.RightList());
    Select(dialog.LeftList(), {0});
    dialog.MoveRows(dialog.LeftList(), dialog.RightList());
    QCOMPARE(Texts(dialog.RightList()), (QStringList{"/m/d.mp3", "/m/a.mp3"}));
    // Back to the left: sorted place.
    Select(dialog.RightList(), {1});
    dialog.MoveRows(dialog.RightList(), dialog.LeftList());
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    dialog.accept();
    QCOMPARE(dialog.Paths(), QStringList{"/m/d.mp3"});
}

void TestLibraryGui::importOrderShiftKeepsUserOrder() {
    const QStringList paths = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    CImportOrderDlg dialog(paths);
    Select(dialog.LeftList(), {0});
    dialog.Shift(dialog.LeftList(), -1);
    dialog.Shift(dialog.LeftList(), 1);
    dialog.Shift(dialog.LeftList(), 1);
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/b.mp3", "/m/c.mp3", "/m/a.mp3"}));
    Select(dialog.LeftList(), {0});
    dialog.DeleteRows(dialog.LeftList());
    dialog.accept();
    QCOMPARE(dialog.Paths(), (QStringList{"/m/c.mp3", "/m/a.mp3"}));
}

void TestLibraryGui::treeSelectionFillsTheList() {
    LibraryFixture library;
    CLibraryTree tree(1035);
    CLibraryList list(1033, false);
    list.Model().SetDatabasePath(library.Path());
    tree.SetList(&list);
    list.SetTree(&tree);
    tree.LoadTree(library.Path());
    const QModelIndex root = tree.Model().RootIndex();
    const QModelIndex topic = tree.Model().NewNode(root, NodeKind::Topic);
    const QModelIndex artist = tree.Model().NewNode(root, NodeKind::ArtistIndex);
    tree.Model().setData(artist, "林");
    library.AddRow(0, LibraryTreeModel::ClassIdOf(topic), "a", "林晓风");
    library.AddRow(1, LibraryTreeModel::ClassIdOf(topic), "b", "陈");
    library.AddRow(2, 0, "c", "小林");

    tree.setCurrentIndex(topic);
    QCOMPARE(list.Model().rowCount(), 2);
    tree.setCurrentIndex(artist);
    QCOMPARE(list.Model().rowCount(), 2);
    // While the tag editor is open or a bulk operation runs, the list stays.
    tree.SetEditingTag(true);
    tree.setCurrentIndex(root);
    QCOMPARE(list.Model().rowCount(), 2);
    tree.SetEditingTag(false);
    tree.setCurrentIndex(topic);
    tree.setCurrentIndex(root);
    QCOMPARE(list.Model().rowCount(), 0);
    QVERIFY(!tree.IsCommandEnabled(ID_LIB_RENAME));
    QVERIFY(tree.IsCommandEnabled(ID_LIB_NEW_CATEGORY));
    tree.setCurrentIndex(topic);
    QVERIFY(tree.IsCommandEnabled(ID_LIB_IMPORT_FILES));
    QVERIFY(!tree.IsCommandEnabled(ID_LIB_NEW_TOPIC));
}

void TestLibraryGui::listMenuFollowsSelection() {
    LibraryFixture library;
    CLibraryTree tree(1035);
    CLibraryList list(1033, false);
    list.Model().SetDatabasePath(library.Path());
    tree.SetList(&list);
    list.SetTree(&tree);
    tree.LoadTree(library.Path());
    const QModelIndex a = tree.Model().NewNode(tree.Model().RootIndex(), NodeKind::Topic);
    const QModelIndex b = tree.Model().NewNode(tree.Model().RootIndex(), NodeKind::Topic);
    for (int id : {0, 1})
        library.AddRow(id, LibraryTreeModel::ClassIdOf(a), QString::number(id));
    tree.setCurrentIndex(a);
    QVERIFY(!list.IsCommandEnabled(ID_LIB_CUT_LINKS));
    QVERIFY(list.IsCommandEnabled(ID_LIB_LINK_PAGE));
    list.selectAll();
    QVERIFY(list.IsCommandEnabled(ID_LIB_CUT_LINKS));
    QVERIFY(!list.IsCommandEnabled(ID_LIB_LINK_UP));
    list.OnCommand(ID_LIB_CUT_LINKS);
    tree.setCurrentIndex(b);
    QVERIFY(list.IsCommandEnabled(ID_LIB_PASTE_LINKS));
    list.OnCommand(ID_LIB_PASTE_LINKS);
    QCOMPARE(list.Model().rowCount(), 2);
    QCOMPARE(list.SelectedRows(), QList<int>{0});
    QCOMPARE(library.Ids(LibrarySql::kTopic, {LibraryTreeModel::ClassIdOf(b)}), (QList<int>{0, 1}));
}

void TestLibraryGui::deletionsWaitForTheAnswer_data() {
    QTest::addColumn<bool>("inTree");
    QTest::addColumn<bool>("yes");
    QTest::newRow("list, yes") << false << true;
    QTest::newRow("list, no") << false << false;
    QTest::newRow("tree, yes") << true << true;
    QTest::newRow("tree, no") << true << false;
}

// The command returns with the question open; only Yes deletes, the links
// of the list or the tree's node.
void TestLibraryGui::deletionsWaitForTheAnswer() {
    QFETCH(bool, inTree);
    QFETCH(bool, yes);
    LibraryFixture library;
    CLibraryTree tree(1035);
    CLibraryList list(1033, false);
    list.Model().SetDatabasePath(library.Path());
    tree.SetList(&list);
    list.SetTree(&tree);
    tree.LoadTree(library.Path());
    const QModelIndex root = tree.Model().RootIndex();
    const QModelIndex topic = tree.Model().NewNode(root, NodeKind::Topic);
    library.AddRow(0, LibraryTreeModel::ClassIdOf(topic), "a");
    tree.setCurrentIndex(topic);
    list.selectAll();
    if (inTree)
        tree.OnCommand(ID_LIB_DELETE);
    else
        list.OnCommand(ID_LIB_DELETE);
    const auto count = [&] {
        return inTree ? tree.Model().rowCount(root) : list.Model().rowCount();
    };
    QCOMPARE(count(), 1);
    QCOMPARE(DialogTesting::Answer(yes ? QMessageBox::Yes : QMessageBox::No),
             QString("删除后不能恢复，是否删除？"));
    QCOMPARE(count(), yes ? 0 : 1);
}

void TestLibraryGui::importOrderOpensWithoutANestedLoop() {
    LibraryFixture library;
    CLibraryTree tree(1035);
    CLibraryList list(1033, false);
    list.Model().SetDatabasePath(library.Path());
    tree.SetList(&list);
    list.SetTree(&tree);
    tree.LoadTree(library.Path());
    const QString missing = library.Folder() + "/missing.mp3";
    tree.ImportPaths({missing}, 0);
    auto* dialog = DialogTesting::OpenDialog("110");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    DialogTesting::Control<QPushButton>(dialog, 1)->click();
    // A path that cannot be read is not imported, and nothing is asked.
    QTRY_VERIFY(!DialogTesting::OpenDialog("110", 0));
    QCOMPARE(library.Ids(LibrarySql::kAllRows), QList<int>());
}

// One file a turn, the question over the transfer dialog; rows follow only
// the files that moved.
void TestLibraryGui::moveAsksAboutATakenNameAndFollowsTheFiles() {
    LibraryFixture library;
    const QString from = library.Folder() + "/from/", to = library.Folder() + "/to/";
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(from + "a.mp3", "new a") && write(from + "b.mp3", "new b"));
    QVERIFY(write(to + "a.mp3", "old a"));
    CLibraryTree tree(1035);
    CLibraryList list(1033, false);
    list.Model().SetDatabasePath(library.Path());
    tree.SetList(&list);
    list.SetTree(&tree);
    tree.LoadTree(library.Path());
    const QModelIndex topic = tree.Model().NewNode(tree.Model().RootIndex(), NodeKind::Topic);
    library.AddRow(0, LibraryTreeModel::ClassIdOf(topic), "a", {}, from + "a.mp3");
    library.AddRow(1, LibraryTreeModel::ClassIdOf(topic), "b", {}, from + "b.mp3");
    tree.setCurrentIndex(topic);
    list.selectAll();
    CFolderPicker::SetChooser(
        [&](QWidget*, const QString&, const CFolderPicker::Answer& answer) { answer(to); });
    list.OnCommand(ID_LIB_MOVE_FILES);
    CFolderPicker::SetChooser(nullptr);
    QVERIFY(DialogTesting::OpenDialog("libraryTransfer"));
    QCOMPARE(DialogTesting::Answer(QMessageBox::No),
             QString("%1 已存在，是否替换？").arg(to + "a.mp3"));
    QTRY_VERIFY(!DialogTesting::OpenDialog("libraryTransfer", 0));
    QCOMPARE(list.Model().Record(0).path, from + "a.mp3");
    QCOMPARE(list.Model().Record(1).path, to + "b.mp3");
    QVERIFY(QFile::exists(from + "a.mp3") && !QFile::exists(from + "b.mp3"));
    QFile kept(to + "a.mp3");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old a"));
}

QTEST_MAIN(TestLibraryGui)
#include "tst_librarygui.moc"
