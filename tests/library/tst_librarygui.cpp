/*
 * Drives the library's widgets as a user would and checks what results: the import-order dialog's
 * two lists, the tree and file list linked over a fresh fixture database, delete and move
 * questions answered through DialogTesting, the inline editor's key rule, and mouse drags in the
 * tree. LinkedViews wires a CLibraryTree and a CLibraryList to one LibraryFixture in both
 * directions before the tree loads, and DragTree adds a fixed four-node outline on top.
 * TreeDragger sends raw mouse events to the tree's viewport in press, move, release order, so the
 * tree's own drag handling sees what a real mouse produces. Outline flattens a model into one
 * string so a whole tree's shape is compared in a single QCOMPARE.
 */
#include "CFolderPicker.h"
#include "CImportOrderDlg.h"
#include "CLibraryList.h"
#include "CLibraryTree.h"
#include "LibraryCommand.h"
#include "LibraryFixture.h"
#include "LibrarySql.h"
#include "TreeDragRule.h"
#include "support/DialogTesting.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

// Each private slot runs as one test; a slot with a _data partner runs once for each row added
// there and reads that row's columns with QFETCH.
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
    void editorTargetRow_data();
    void editorTargetRow();
    void editorMovesWithArrowKeys();
    void treeDrag_data();
    void treeDrag();
    void treeDragHoverOpensNode();
    void treeDragScrollsAtTheEdges();
};

namespace {
// Reads every item's text from top to bottom, so a list's shown order can be compared with a
// QStringList.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Clears first so that only the given rows end up selected; the dialog calls after it work on that
// selection.
void Select(QListWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int row : rows)
        list->item(row)->setSelected(true);
}
// The tree's nodes as "text(children...)", in order.
QString Outline(const QAbstractItemModel& model, const QModelIndex& node) {
    // Children are gathered first by recursion, so the string nests in display order.
    QStringList children;
    for (int row = 0; row < model.rowCount(node); ++row)
        children << Outline(model, model.index(row, 0, node));
    // The invalid index is the model's top and has no text of its own, so only its children are
    // joined; this is why Outline(model, {}) begins with the root node's own text, e.g.
    // 本地文件目录(C(T),A,B) for DragTree.
    if (!node.isValid())
        return children.join(',');
    const QString text = node.data().toString();
    // A leaf gives just its text, and a node with children wraps them in parentheses, so C holding
    // T gives C(T).
    return children.isEmpty() ? text : text + '(' + children.join(',') + ')';
}

// Press and release carry the left button as the event's button while a move carries none; held is
// the button state during the event, so a release passes NoButton. sendEvent delivers the event at
// once, so the tree has handled it before this returns.
void SendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// A tree drag by the mouse: press, (wait,) move, rest, release.
class TreeDragger {
public:
    // Holds a reference, so the tree must outlive the dragger.
    explicit TreeDragger(QTreeView& tree) : m_tree(tree) {}
    // The default wait runs 20 ms past TreeDragRule::kMinPressMs, so the press counts as long
    // enough to drag; passing 0 moves at once, which the "moved at once after the press" row
    // expects to change nothing.
    void Press(QPoint at, int waitMs = TreeDragRule::kMinPressMs + 20) {
        SendMouse(m_tree.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (waitMs > 0)
            QTest::qWait(waitMs);
    }
    // Moves report the left button as held, as during a real drag.
    void Move(QPoint to) { SendMouse(m_tree.viewport(), QEvent::MouseMove, to, Qt::LeftButton); }
    void Release(QPoint at) {
        SendMouse(m_tree.viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // A point on the node's row: its vertical centre, and x 60 unless given; treeDrag passes its x
    // column here to test the 19 and 20 pixel cutoff.
    QPoint On(const QModelIndex& node, int x = 60) const {
        return {x, m_tree.visualRect(node).center().y()};
    }

private:
    QTreeView& m_tree;
};

// A library tree and file list over a fresh library, wired as the window wires them.
struct LinkedViews {
    // Declared first, so it is built before the views and destroyed after them.
    LibraryFixture library;
    CLibraryTree tree{1035};
    CLibraryList list{1033, false};
    // The list gets the database path and both views are linked before LoadTree, so the tree is
    // loaded with its list already attached.
    LinkedViews() {
        list.Model().SetDatabasePath(library.Path());
        tree.SetList(&list);
        list.SetTree(&tree);
        tree.LoadTree(library.Path());
    }
};

// Root, category C holding topic T, topics A and B; all open.
struct DragTree : LinkedViews {
    // Persistent indexes stay valid while nodes are added or moved, so tests can still use them
    // after a drop.
    QPersistentModelIndex c, t, a, b;
    DragTree() {
        LibraryTreeModel& model = tree.Model();
        c = model.NewCategory(model.RootIndex());
        t = model.NewNode(c, NodeKind::Topic);
        a = model.NewNode(model.RootIndex(), NodeKind::Topic);
        b = model.NewNode(model.RootIndex(), NodeKind::Topic);
        // Texts are set once all four nodes exist; treeDrag finds nodes by their exact text, so
        // each text must be unique.
        for (auto [node, text] : {std::pair{c, "C"}, {t, "T"}, {a, "A"}, {b, "B"}})
            model.setData(node, text);
        // The view is sized so every row shows, expanded, and shown, since visualRect and the
        // viewport need a laid-out window for the mouse points to land on rows.
        tree.resize(300, 300);
        tree.expandAll();
        tree.show();
    }
    // Starts from the invalid index, so the string opens with the root node's text.
    QString Outline() const { return ::Outline(*tree.model(), {}); }
};
} // namespace

// With nothing moved right, accept returns the left list; the constructor has sorted c, a, b into
// a, b, c.
void TestLibraryGui::importOrderLeftListWhenRightIsEmpty() {
    const QStringList paths = {"/m/c.mp3", "/m/a.mp3", "/m/b.mp3"};
    CImportOrderDlg dialog(paths);
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    dialog.accept();
    QCOMPARE(dialog.Paths(), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
}

// A big folder: 20,000 rows arrive unsorted and are listed in order.
void TestLibraryGui::importOrderManyPaths() {
    // Counting down from 20000 with five-digit zero padding, e.g. 20000 gives /m/20000.mp3 and 1
    // gives /m/00001.mp3, so text order equals number order and the reversed input has to be
    // sorted.
    QStringList paths;
    for (int i = 20000; i > 0; --i)
        paths << QStringLiteral("/m/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
    CImportOrderDlg dialog(paths);
    QCOMPARE(dialog.LeftList()->count(), 20000);
    QCOMPARE(dialog.LeftList()->item(0)->text(), "/m/00001.mp3");
    QCOMPARE(dialog.LeftList()->item(19999)->text(), "/m/20000.mp3");
}

// The left list starts sorted as a, b, c, d; row 3 moves d, then row 0 moves a, so the right list
// keeps the order of moving: d then a.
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
    // Once the right list has rows, accept returns only those, so after a goes back the result is
    // just d.
    dialog.MoveRows(dialog.RightList(), dialog.LeftList());
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    dialog.accept();
    QCOMPARE(dialog.Paths(), QStringList{"/m/d.mp3"});
}

void TestLibraryGui::importOrderShiftKeepsUserOrder() {
    const QStringList paths = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    CImportOrderDlg dialog(paths);
    Select(dialog.LeftList(), {0});
    // Shifting the first row up leaves it in place; the two downward shifts then walk a from row 0
    // to row 2, giving b, c, a.
    dialog.Shift(dialog.LeftList(), -1);
    dialog.Shift(dialog.LeftList(), 1);
    dialog.Shift(dialog.LeftList(), 1);
    QCOMPARE(Texts(dialog.LeftList()), (QStringList{"/m/b.mp3", "/m/c.mp3", "/m/a.mp3"}));
    Select(dialog.LeftList(), {0});
    // Deleting b leaves the user's order c, a, which accept returns without sorting it again.
    dialog.DeleteRows(dialog.LeftList());
    dialog.accept();
    QCOMPARE(dialog.Paths(), (QStringList{"/m/c.mp3", "/m/a.mp3"}));
}

void TestLibraryGui::treeSelectionFillsTheList() {
    LinkedViews views;
    auto& [library, tree, list] = views;
    const QModelIndex root = tree.Model().RootIndex();
    const QModelIndex topic = tree.Model().NewNode(root, NodeKind::Topic);
    const QModelIndex artist = tree.Model().NewNode(root, NodeKind::ArtistIndex);
    tree.Model().setData(artist, "林");
    // Two of the three rows have 林 in their artist, one in the topic and one outside it, and the
    // artist node is expected to list two.
    library.AddRow(0, LibraryTreeModel::ClassIdOf(topic), "a", "林晓风");
    library.AddRow(1, LibraryTreeModel::ClassIdOf(topic), "b", "陈");
    library.AddRow(2, 0, "c", "小林");

    tree.setCurrentIndex(topic);
    QCOMPARE(list.Model().rowCount(), 2);
    tree.setCurrentIndex(artist);
    QCOMPARE(list.Model().rowCount(), 2);
    // While the tag editor is open or a bulk operation runs, the list stays.
    tree.SetEditingTag(true);
    // Selecting the root while the tag editor flag is set must leave the artist node's two rows in
    // the list.
    tree.setCurrentIndex(root);
    QCOMPARE(list.Model().rowCount(), 2);
    tree.SetEditingTag(false);
    // The topic is chosen first because the root is already current; setting the same index again
    // would be no change, so the root's empty list would not be tested.
    tree.setCurrentIndex(topic);
    tree.setCurrentIndex(root);
    QCOMPARE(list.Model().rowCount(), 0);
    // Command state follows the current node: the root takes a new category but no rename, while a
    // topic takes imported files but no nested topic.
    QVERIFY(!tree.IsCommandEnabled(ID_LIB_RENAME));
    QVERIFY(tree.IsCommandEnabled(ID_LIB_NEW_CATEGORY));
    tree.setCurrentIndex(topic);
    QVERIFY(tree.IsCommandEnabled(ID_LIB_IMPORT_FILES));
    QVERIFY(!tree.IsCommandEnabled(ID_LIB_NEW_TOPIC));
}

void TestLibraryGui::listMenuFollowsSelection() {
    LinkedViews views;
    auto& [library, tree, list] = views;
    const QModelIndex a = tree.Model().NewNode(tree.Model().RootIndex(), NodeKind::Topic);
    const QModelIndex b = tree.Model().NewNode(tree.Model().RootIndex(), NodeKind::Topic);
    for (int id : {0, 1})
        library.AddRow(id, LibraryTreeModel::ClassIdOf(a), QString::number(id));
    tree.setCurrentIndex(a);
    // With nothing selected, cut is off while a link page can still be made; once all rows are
    // selected cut turns on and moving links up is off.
    QVERIFY(!list.IsCommandEnabled(ID_LIB_CUT_LINKS));
    QVERIFY(list.IsCommandEnabled(ID_LIB_LINK_PAGE));
    list.selectAll();
    QVERIFY(list.IsCommandEnabled(ID_LIB_CUT_LINKS));
    QVERIFY(!list.IsCommandEnabled(ID_LIB_LINK_UP));
    list.OnCommand(ID_LIB_CUT_LINKS);
    // After cutting in a, switching the tree to b must offer paste; pasting shows both rows and
    // selects the first.
    tree.setCurrentIndex(b);
    QVERIFY(list.IsCommandEnabled(ID_LIB_PASTE_LINKS));
    list.OnCommand(ID_LIB_PASTE_LINKS);
    QCOMPARE(list.Model().rowCount(), 2);
    QCOMPARE(list.SelectedRows(), QList<int>{0});
    // Checked in the database, not only the view: topic b's class id now holds ids 0 and 1.
    QCOMPARE(library.Ids(LibrarySql::kTopic, {LibraryTreeModel::ClassIdOf(b)}), (QList<int>{0, 1}));
}

// Four cases: delete from the list or from the tree, each answered Yes or No.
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
    LinkedViews views;
    auto& [library, tree, list] = views;
    const QModelIndex root = tree.Model().RootIndex();
    const QModelIndex topic = tree.Model().NewNode(root, NodeKind::Topic);
    library.AddRow(0, LibraryTreeModel::ClassIdOf(topic), "a");
    tree.setCurrentIndex(topic);
    list.selectAll();
    if (inTree)
        tree.OnCommand(ID_LIB_DELETE);
    else
        list.OnCommand(ID_LIB_DELETE);
    // Counts what the command would remove: the root's children for the tree, the rows for the
    // list.
    const auto count = [&] {
        return inTree ? tree.Model().rowCount(root) : list.Model().rowCount();
    };
    QCOMPARE(count(), 1);
    // Answer presses the given button on the open question and returns its text, so the wording is
    // checked in the same step.
    QCOMPARE(DialogTesting::Answer(yes ? QMessageBox::Yes : QMessageBox::No),
             QString("删除后不能恢复，是否删除？"));
    // No keeps the single row or node; Yes leaves none.
    QCOMPARE(count(), yes ? 0 : 1);
}

void TestLibraryGui::importOrderOpensWithoutANestedLoop() {
    LinkedViews views;
    auto& [library, tree, list] = views;
    const QString missing = library.Folder() + "/missing.mp3";
    // A path that does not exist is imported into class id 0, which must open a dialog and return.
    tree.ImportPaths({missing}, 0);
    // Finding the dialog after ImportPaths has returned shows the call did not wait in the
    // dialog's own event loop.
    auto* dialog = DialogTesting::OpenDialog("110");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    DialogTesting::Control<QPushButton>(dialog, 1)->click();
    // A path that cannot be read is not imported, and nothing is asked.
    QTRY_VERIFY(!DialogTesting::OpenDialog("110", 0));
    // No row is stored at all.
    QCOMPARE(library.Ids(LibrarySql::kAllRows), QList<int>());
}

// One file a turn, the question over the transfer dialog; rows follow only
// the files that moved.
void TestLibraryGui::moveAsksAboutATakenNameAndFollowsTheFiles() {
    LibraryFixture library;
    const QString from = library.Folder() + "/from/", to = library.Folder() + "/to/";
    // The source folder will hold a and b; the target already holds a different a, which makes the
    // one name clash.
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
    // The folder picker is replaced so the move goes to the target folder with no dialog, and
    // reset to nullptr straight after the command.
    CFolderPicker::SetChooser(
        [&](QWidget*, const QString&, const CFolderPicker::Answer& answer) { answer(to); });
    list.OnCommand(ID_LIB_MOVE_FILES);
    CFolderPicker::SetChooser(nullptr);
    // The transfer dialog is still open while the replace question is asked over it.
    QVERIFY(DialogTesting::OpenDialog("libraryTransfer"));
    // Answering No to replacing a.mp3 skips only that file; b, which has no clash, is still moved.
    QCOMPARE(DialogTesting::Answer(QMessageBox::No),
             QString("%1 已存在，是否替换？").arg(to + "a.mp3"));
    QTRY_VERIFY(!DialogTesting::OpenDialog("libraryTransfer", 0));
    // Row 0 keeps its old path because its file stayed; row 1 now points at the target's b.mp3.
    QCOMPARE(list.Model().Record(0).path, from + "a.mp3");
    QCOMPARE(list.Model().Record(1).path, to + "b.mp3");
    QVERIFY(QFile::exists(from + "a.mp3") && !QFile::exists(from + "b.mp3"));
    // The target's a still holds its old bytes, so No did not overwrite it.
    QFile kept(to + "a.mp3");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old a"));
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
    // The keypad modifier alone does not change the move.
    QTest::newRow("keypad down") << QKeyCombination(Qt::KeypadModifier, Qt::Key_Down) << 5 << 6;
    // Page down moves by the page size: row 2 plus 4 gives 6; from row 8 it would reach 12 and is
    // clamped to 9, the last of ten rows.
    QTest::newRow("page down") << QKeyCombination(Qt::Key_PageDown) << 2 << 6;
    QTest::newRow("page down stops at the last row") << QKeyCombination(Qt::Key_PageDown) << 8 << 9;
    // Page up from row 2 would reach -2 and is clamped to 0.
    QTest::newRow("page up stops at the first row") << QKeyCombination(Qt::Key_PageUp) << 2 << 0;
    QTest::newRow("ctrl+home") << QKeyCombination(Qt::ControlModifier, Qt::Key_Home) << 7 << 0;
    QTest::newRow("ctrl+end") << QKeyCombination(Qt::ControlModifier, Qt::Key_End) << 3 << 9;
    // A target of -1 means the key is not a row move and stays with the line editor: plain Home,
    // Shift with an arrow, and Left.
    QTest::newRow("home is the editor's") << QKeyCombination(Qt::Key_Home) << 3 << -1;
    QTest::newRow("shift+down is the editor's")
        << QKeyCombination(Qt::ShiftModifier, Qt::Key_Down) << 3 << -1;
    QTest::newRow("left is the editor's") << QKeyCombination(Qt::Key_Left) << 3 << -1;
}

void TestLibraryGui::editorTargetRow() {
    QFETCH(QKeyCombination, key);
    QFETCH(int, row);
    QFETCH(int, target);
    // EditorTargetRow is static, so the rule is checked with no widget: key, current row, 10 rows,
    // 4 to a page.
    QCOMPARE(CEditableListCtrl::EditorTargetRow(key, row, 10, 4), target);
}

void TestLibraryGui::editorMovesWithArrowKeys() {
    LibraryFixture library;
    // Three rows in class 11, titles t0 to t2 and artists a0 to a2, all with one path this test
    // never creates.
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
    // Records each editingChanged value in order, so opening and closing can be checked as a
    // sequence.
    connect(&list, &CEditableListCtrl::editingChanged, this, [&](bool open) { editing << open; });
    // A closed editor is hidden at once and deleted later.
    const auto editor = [&]() -> QLineEdit* {
        for (QLineEdit* open : list.viewport()->findChildren<QLineEdit*>())
            if (open->isVisible())
                return open;
        return nullptr;
    };

    list.setCurrentIndex(list.model()->index(1, ColArtist));
    // The cast reaches QAbstractItemView's public edit(index).
    static_cast<QAbstractItemView&>(list).edit(list.currentIndex());
    QVERIFY(editor());
    editor()->setText("林");
    // Down commits 林 to row 1 and reopens the editor one row lower.
    QTest::keyClick(editor(), Qt::Key_Down);
    // The left cell is written; the editor now sits on the next row, same column.
    QTRY_COMPARE(list.currentIndex(), list.model()->index(2, ColArtist));
    QVERIFY(editor());
    QCOMPARE(editor()->text(), "a2");
    // Row 1's artist is written to the database, not only shown.
    QCOMPARE(library.Ids("SELECT * FROM FileInfo WHERE chArtist=?", {"林"}), QList<int>{1});
    // Open, closed on commit, open again: three signals.
    QCOMPARE(editing, (QList<bool>{true, false, true}));

    // Down on the last of the three rows stays put.
    QTest::keyClick(editor(), Qt::Key_Down);
    QCOMPARE(list.currentIndex().row(), 2);
    // Ctrl+Home jumps to row 0; Up there stays, with the editor on row 0's artist.
    QTest::keyClick(editor(), Qt::Key_Home, Qt::ControlModifier);
    QTRY_COMPARE(list.currentIndex(), list.model()->index(0, ColArtist));
    QTest::keyClick(editor(), Qt::Key_Up);
    QCOMPARE(list.currentIndex().row(), 0);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), "a0");
    // Escape closes the editor without moving, and the last signal is false.
    QTest::keyClick(editor(), Qt::Key_Escape);
    QTRY_VERIFY(!editor());
    QCOMPARE(editing.last(), false);
}

void TestLibraryGui::treeDrag_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("pressMs");
    QTest::addColumn<QString>("outline");
    QTest::addColumn<QString>("end");     // how the drag ends
    QTest::addColumn<bool>("importBusy"); // an import holds the list's busy marker
    // DragTree's untouched outline; rows expecting it check that a drop was refused.
    const QString unchanged = "本地文件目录(C(T),A,B)";
    const int held = TreeDragRule::kMinPressMs + 20;
    QTest::newRow("topic after a topic") << "A"
                                         << "B" << 60 << held << "本地文件目录(C(T),B,A)"
                                         << "release" << false;
    // A topic dropped on a category goes inside it, after its topic.
    QTest::newRow("topic into a category") << "B"
                                           << "C" << 60 << held << "本地文件目录(C(T,B),A)"
                                           << "release" << false;
    // A topic dropped on a topic inside C goes after it, inside C.
    QTest::newRow("topic after a topic in a category")
        << "A"
        << "T" << 60 << held << "本地文件目录(C(T,A),B)"
        << "release" << false;
    // A category cannot be dropped into its own topic.
    QTest::newRow("category onto its own topic")
        << "C"
        << "T" << 60 << held << unchanged << "release" << false;
    QTest::newRow("onto itself") << "A"
                                 << "A" << 60 << held << unchanged << "release" << false;
    // The root's text finds the root node, which is never moved.
    QTest::newRow("the root") << "本地文件目录"
                              << "B" << 60 << held << unchanged << "release" << false;
    // x 19 is refused and x 20 accepted, so the leftmost 20 pixels are not a drop zone.
    QTest::newRow("19 pixels from the left edge")
        << "A"
        << "B" << 19 << held << unchanged << "release" << false;
    QTest::newRow("20 pixels from the left edge") << "A"
                                                  << "B" << 20 << held << "本地文件目录(C(T),B,A)"
                                                  << "release" << false;
    // An empty target means a point below every row.
    QTest::newRow("onto nothing") << "A"
                                  << "" << 60 << held << unchanged << "release" << false;
    QTest::newRow("moved at once after the press")
        << "A"
        << "B" << 60 << 0 << unchanged << "release" << false;
    // A drag whose release went elsewhere ends without dropping, and the next click drops nothing.
    for (const char* end : {"escape", "focus lost", "hidden", "press"})
        QTest::newRow(end) << "A"
                           << "B" << 60 << held << unchanged << QString(end) << false;
    // A held busy marker from an import does not stop a drop, while a press with no wait is still
    // refused.
    QTest::newRow("drop while importing") << "A"
                                          << "B" << 60 << held << "本地文件目录(C(T),B,A)"
                                          << "release" << true;
    QTest::newRow("refused drag while importing")
        << "A"
        << "B" << 60 << 0 << unchanged << "release" << true;
}

void TestLibraryGui::treeDrag() {
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(int, x);
    QFETCH(int, pressMs);
    QFETCH(QString, outline);
    QFETCH(QString, end);
    QFETCH(bool, importBusy);
    DragTree fixture;
    // Marks the list busy as if an import ran, so each row checks that the drag gives back exactly
    // the state it found.
    fixture.list.Model().SetBusy(importBusy);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tree));
    // Finds a node by exact text anywhere in the tree; an unknown text falls back to the root.
    const auto node = [&](const QString& text) {
        const QModelIndexList found =
            fixture.tree.model()->match(fixture.tree.Model().RootIndex(), Qt::DisplayRole, text, 1,
                                        Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? fixture.tree.Model().RootIndex() : found.first();
    };
    TreeDragger drag(fixture.tree);
    const QPoint from = drag.On(node(dragged));
    // An empty target points at y 200, below the last row, onto no node.
    const QPoint to = target.isEmpty() ? QPoint(x, 200) : drag.On(node(target), x);
    drag.Press(from, pressMs);
    // A first 20 pixel move starts the drag before it heads for the target.
    drag.Move(from + QPoint(0, 20));
    drag.Move(to);
    // During a drag the list reports busy whether or not an import held it.
    QVERIFY(fixture.list.Model().IsBusy());
    if (end == "escape") {
        QTest::keyClick(&fixture.tree, Qt::Key_Escape);
    } else if (end == "focus lost") {
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&fixture.tree, &focusOut);
    } else if (end == "hidden") {
        fixture.tree.hide();
        fixture.tree.show();
    } else if (end == "press") {
        drag.Press(to, 0);
    }
    // Any other ending must stop the drag and give back only the import's busy state; the press
    // and release after it then act as a plain click and must move nothing.
    if (end != "release") {
        QVERIFY(!fixture.tree.IsDragging());
        QCOMPARE(fixture.list.Model().IsBusy(), importBusy);
        drag.Press(to, 0); // the click after the lost release
    }
    drag.Release(to);
    QCOMPARE(fixture.Outline(), outline);
    QCOMPARE(fixture.list.Model().IsBusy(), importBusy);
    QVERIFY(!fixture.tree.IsDragging());
    // What was dropped is stored.
    CLibraryTree reloaded(1035);
    reloaded.LoadTree(fixture.library.Path());
    // Only rows that changed the tree are reloaded and compared, showing the drop was written to
    // the database.
    if (outline != "本地文件目录(C(T),A,B)")
        QCOMPARE(Outline(reloaded.Model(), {}), outline);
}

void TestLibraryGui::treeDragHoverOpensNode() {
    DragTree fixture;
    // C starts collapsed so the hover has something to open.
    fixture.tree.collapse(fixture.c);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tree));
    TreeDragger drag(fixture.tree);
    const QPoint from = drag.On(fixture.a);
    drag.Press(from);
    drag.Move(from + QPoint(0, 20));
    drag.Move(drag.On(fixture.c));
    // C becomes the target at once but opens only after a wait, hence the check that it is still
    // shut before the QTRY.
    QCOMPARE(fixture.tree.DropTarget(), QModelIndex(fixture.c));
    QVERIFY(!fixture.tree.isExpanded(fixture.c));
    QTRY_VERIFY(fixture.tree.isExpanded(fixture.c));
    // Opening on hover also makes C current.
    QCOMPARE(fixture.tree.currentIndex(), QModelIndex(fixture.c));
    // Leaving for the left edge takes the target away: the release changes nothing.
    drag.Move(drag.On(fixture.c, 5));
    QCOMPARE(fixture.tree.DropTarget(), QModelIndex());
    drag.Release(drag.On(fixture.c, 5));
    QCOMPARE(fixture.Outline(), "本地文件目录(C(T),A,B)");
}

void TestLibraryGui::treeDragScrollsAtTheEdges() {
    DragTree fixture;
    // Forty more topics under C are added so the 150 pixel view must scroll.
    for (int i = 0; i < 40; ++i)
        fixture.tree.Model().NewNode(fixture.c, NodeKind::Topic);
    fixture.tree.expandAll();
    fixture.tree.resize(300, 150);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tree));
    QScrollBar* bar = fixture.tree.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    TreeDragger drag(fixture.tree);
    const QPoint from = drag.On(fixture.t);
    drag.Press(from);
    drag.Move(from + QPoint(0, 20));
    // 100 pixels past the bottom band: a line on every tick.
    const int height = fixture.tree.viewport()->height();
    // 90 pixels below the viewport's bottom edge.
    drag.Move({60, height + 90});
    // QTRY waits until at least three lines have scrolled; the target then follows to the last row
    // shown.
    QTRY_VERIFY(bar->value() >= 3);
    const QModelIndex lastShown = fixture.tree.indexAt({0, height - 1});
    QCOMPARE(fixture.tree.DropTarget(), lastShown);
    // In the middle nothing scrolls; above the top it scrolls back.
    drag.Move({60, height / 2});
    const int still = bar->value();
    // Seven scroll ticks with the pointer mid-view must leave the bar where it was.
    QTest::qWait(TreeDragRule::kScrollTickMs * 7);
    QCOMPARE(bar->value(), still);
    // 90 pixels above the viewport; scrolling must return to 0 and the target becomes the first
    // row shown.
    drag.Move({60, -90});
    QTRY_COMPARE(bar->value(), 0);
    QCOMPARE(fixture.tree.DropTarget(), fixture.tree.indexAt({0, 0}));
    drag.Release({5, -90});
}

// QTEST_MAIN builds the QApplication the widgets need; the moc include adds the Q_OBJECT code for
// this file's class.
QTEST_MAIN(TestLibraryGui)
#include "tst_librarygui.moc"
