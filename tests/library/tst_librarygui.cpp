#include "CImportOrderDlg.h"
#include "CLibraryList.h"
#include "CLibraryTree.h"
#include "LibraryCommand.h"
#include "LibraryFixture.h"
#include "LibrarySql.h"

#include <QLineEdit>
#include <QListWidget>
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
    void editorTargetRow_data();
    void editorTargetRow();
    void editorMovesWithArrowKeys();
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
    QStringList paths = {"/m/c.mp3", "/m/a.mp3", "/m/b.mp3"};
    CImportOrderDlg dialog(paths);
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    dialog.accept();
    QCOMPARE(paths, (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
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
    QStringList paths = {"/m/d.mp3", "/m/c.mp3", "/m/a.mp3", "/m/b.mp3"};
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
    QCOMPARE(paths, QStringList{"/m/d.mp3"});
}

void TestLibraryGui::importOrderShiftKeepsUserOrder() {
    QStringList paths = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    CImportOrderDlg dialog(paths);
    Select(dialog.LeftList(), {0});
    dialog.Shift(dialog.LeftList(), -1);
    dialog.Shift(dialog.LeftList(), 1);
    dialog.Shift(dialog.LeftList(), 1);
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/b.mp3", "/m/c.mp3", "/m/a.mp3"}));
    Select(dialog.LeftList(), {0});
    dialog.DeleteRows(dialog.LeftList());
    dialog.accept();
    QCOMPARE(paths, (QStringList{"/m/c.mp3", "/m/a.mp3"}));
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

void TestLibraryGui::editorTargetRow_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("target");
    // Ten rows, four to a page.
    QTest::newRow("up") << QKeyCombination(Qt::Key_Up) << 5 << 4;
    QTest::newRow("up at the first row stays") << QKeyCombination(Qt::Key_Up) << 0 << 0;
    QTest::newRow("down") << QKeyCombination(Qt::Key_Down) << 5 << 6;
    QTest::newRow("down at the last row stays") << QKeyCombination(Qt::Key_Down) << 9 << 9;
    QTest::newRow("keypad down") << QKeyCombination(Qt::KeypadModifier, Qt::Key_Down) << 5 << 6;
    QTest::newRow("page down") << QKeyCombination(Qt::Key_PageDown) << 2 << 6;
    QTest::newRow("page down stops at the last row") << QKeyCombination(Qt::Key_PageDown) << 8 << 9;
    QTest::newRow("page up stops at the first row") << QKeyCombination(Qt::Key_PageUp) << 2 << 0;
    QTest::newRow("ctrl+home") << QKeyCombination(Qt::ControlModifier, Qt::Key_Home) << 7 << 0;
    QTest::newRow("ctrl+end") << QKeyCombination(Qt::ControlModifier, Qt::Key_End) << 3 << 9;
    QTest::newRow("home is the editor's") << QKeyCombination(Qt::Key_Home) << 3 << -1;
    QTest::newRow("shift+down is the editor's")
        << QKeyCombination(Qt::ShiftModifier, Qt::Key_Down) << 3 << -1;
    QTest::newRow("left is the editor's") << QKeyCombination(Qt::Key_Left) << 3 << -1;
}

void TestLibraryGui::editorTargetRow() {
    QFETCH(QKeyCombination, key);
    QFETCH(int, row);
    QFETCH(int, target);
    QCOMPARE(CEditableListCtrl::EditorTargetRow(key, row, 10, 4), target);
}

void TestLibraryGui::editorMovesWithArrowKeys() {
    LibraryFixture library;
    for (int id : {0, 1, 2})
        library.AddRow(id, 11, QStringLiteral("t%1").arg(id), QStringLiteral("a%1").arg(id),
                       library.Folder() + "/none.mp3");
    CLibraryList list(1033, false);
    list.Model().SetDatabasePath(library.Path());
    list.Model().ShowQuery(LibrarySql::kTopicInOrder, {11});
    list.SetEditEnabled(true);
    list.resize(600, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QList<bool> editing;
    connect(&list, &CEditableListCtrl::editingChanged, this, [&](bool open) { editing << open; });
    // A closed editor is hidden at once and deleted later.
    const auto editor = [&]() -> QLineEdit* {
        for (QLineEdit* open : list.viewport()->findChildren<QLineEdit*>())
            if (open->isVisible())
                return open;
        return nullptr;
    };

    list.setCurrentIndex(list.model()->index(1, ColArtist));
    static_cast<QAbstractItemView&>(list).edit(list.currentIndex());
    QVERIFY(editor());
    editor()->setText("林");
    QTest::keyClick(editor(), Qt::Key_Down);
    // The left cell is written; the editor now sits on the next row, same column.
    QTRY_COMPARE(list.currentIndex(), list.model()->index(2, ColArtist));
    QVERIFY(editor());
    QCOMPARE(editor()->text(), "a2");
    QCOMPARE(library.Ids("SELECT * FROM FileInfo WHERE chArtist=?", {"林"}), QList<int>{1});
    QCOMPARE(editing, (QList<bool>{true, false, true}));

    QTest::keyClick(editor(), Qt::Key_Down);
    QCOMPARE(list.currentIndex().row(), 2);
    QTest::keyClick(editor(), Qt::Key_Home, Qt::ControlModifier);
    QTRY_COMPARE(list.currentIndex(), list.model()->index(0, ColArtist));
    QTest::keyClick(editor(), Qt::Key_Up);
    QCOMPARE(list.currentIndex().row(), 0);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), "a0");
    QTest::keyClick(editor(), Qt::Key_Escape);
    QTRY_VERIFY(!editor());
    QCOMPARE(editing.last(), false);
}

QTEST_MAIN(TestLibraryGui)
#include "tst_librarygui.moc"
