/*
 * Tests the library tree model, which loads a tree of categories and nodes from a library's
 * database. After each change it writes the tree back as code-page text, so every test can compare
 * the model with a fresh LoadTree of the same path. The cases cover class-id numbering for new
 * nodes, default category names and rename rules. They also cover removal of the library rows
 * under a deleted category, and where drag-and-drop places nodes. The last case checks
 * TreeDragRule, which picks the auto-scroll direction and rate from the cursor's height during a
 * drag.
 */
#include "CodePage.h"
#include "LibraryFixture.h"
#include "LibrarySql.h"
#include "LibraryTreeModel.h"
#include "TreeDragRule.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestLibraryTree : public QObject {
    Q_OBJECT
private slots:
    void newLibraryAndSevenLines();
    void classIdCounter_data();
    void classIdCounter();
    void textsRoundTrip();
    void categoriesReuseNumbers();
    void renameRefusals_data();
    void renameRefusals();
    void deleteCategoryRemovesNestedTopicRows();
    void drops();
    void dragScrollRule_data();
    void dragScrollRule();

private:
    // The fixture is built first, so LoadTree in the constructor reads a new library; tester turns
    // any breach of the model contract into a QtTest failure.
    struct Tree {
        LibraryFixture library;
        LibraryTreeModel model;
        QAbstractItemModelTester tester{&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest};
        Tree() { model.LoadTree(library.Path()); }
        QModelIndex root() const { return model.RootIndex(); }
    };
};

void TestLibraryTree::newLibraryAndSevenLines() {
    Tree tree;
    QCOMPARE(tree.model.rowCount(), 1);
    QCOMPARE(tree.root().data().toString(), "本地文件目录");
    QCOMPARE(LibraryTreeModel::KindOf(tree.root()), NodeKind::Root);
    const QModelIndex category = tree.model.NewCategory(tree.root());
    const QModelIndex topic = tree.model.NewNode(category, NodeKind::Topic);
    QCOMPARE(LibraryTreeModel::ClassIdOf(topic), 11);
    QByteArray stored;
    // The stored tree is seven CRLF lines: "(" plus a text opens a container, a leaf is its text,
    // its class id and one more number, and ")" closes the open container.
    QCOMPARE(CLibraryDb::LoadTreeText(tree.library.Path(), stored), CLibraryDb::TreeOutcome::Text);
    QCOMPARE(stored, CodePage::fromUnicode(QStringLiteral(
                         "(本地文件目录\r\n(新类别1\r\n新专题\r\n11\r\n3\r\n)\r\n)\r\n")));
}

// Each row saves a tree whose only topic holds the id in highest: 12 leads the next node to 14 and
// 25 to 27, while an id below 10 leads to 11, the id a new library's first topic gets.
void TestLibraryTree::classIdCounter_data() {
    QTest::addColumn<int>("highest");
    QTest::addColumn<int>("next");
    QTest::newRow("12 gives 14") << 12 << 14;
    QTest::newRow("25 gives 27") << 25 << 27;
    QTest::newRow("below 10 gives 11") << 3 << 11;
}

void TestLibraryTree::classIdCounter() {
    QFETCH(int, highest);
    QFETCH(int, next);
    Tree tree;
    // The text is saved straight to the database and then loaded, replacing the tree the
    // constructor loaded.
    CLibraryDb::SaveTreeText(tree.library.Path(),
                             QStringLiteral("(R\r\nT\r\n%1\r\n3\r\n)\r\n").arg(highest).toUtf8());
    tree.model.LoadTree(tree.library.Path());
    QCOMPARE(LibraryTreeModel::ClassIdOf(tree.model.NewNode(tree.root(), NodeKind::AlbumIndex)),
             next);
}

void TestLibraryTree::textsRoundTrip() {
    Tree tree;
    const QModelIndex a = tree.model.NewCategory(tree.root());
    const QModelIndex b = tree.model.NewCategory(a);
    tree.model.NewNode(b, NodeKind::Topic);
    tree.model.NewNode(a, NodeKind::ArtistIndex);
    tree.model.NewNode(tree.root(), NodeKind::GenreIndex);
    tree.model.setData(tree.model.NewNode(a, NodeKind::Topic), "周杰伦 · 精选");
    // Ids follow creation order: the topic under b gets 11, the artist index 12, the genre index
    // 13 and the renamed topic 14, so the reloaded tree's next id is 15.
    const QByteArray text = tree.model.TreeText();

    LibraryTreeModel reloaded;
    QAbstractItemModelTester tester(&reloaded,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    reloaded.LoadTree(tree.library.Path());
    QCOMPARE(reloaded.TreeText(), text);
    QCOMPARE(reloaded.NextClassId(), 15);
    // Under a, row 0 is category b, row 1 the artist index and row 2 the renamed topic.
    const QModelIndex topic = reloaded.index(2, 0, reloaded.index(0, 0, reloaded.RootIndex()));
    QCOMPARE(topic.data().toString(), "周杰伦 · 精选");
    QCOMPARE(LibraryTreeModel::KindOf(topic), NodeKind::Topic);
    QCOMPARE(LibraryTreeModel::ClassIdOf(topic), 14);
}

void TestLibraryTree::categoriesReuseNumbers() {
    Tree tree;
    // Default names take the lowest unused number: renaming the first category frees 1, so the
    // next one is "新类别1" and the one after it "新类别3".
    const QModelIndex first = tree.model.NewCategory(tree.root());
    QCOMPARE(tree.model.NewCategory(tree.root()).data().toString(), "新类别2");
    QVERIFY(tree.model.setData(first, "摇滚"));
    QCOMPARE(tree.model.NewCategory(tree.root()).data().toString(), "新类别1");
    QCOMPARE(tree.model.NewCategory(tree.root()).data().toString(), "新类别3");
}

void TestLibraryTree::renameRefusals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Both new topics start as "新专题", so renaming the second back to that text clashes with its
    // sibling. Texts that start with a parenthesis or hold a line break would clash with the
    // stored format, where such lines open or close containers and each text takes one line.
    QTest::newRow("a sibling's text") << "新专题" << false;
    QTest::newRow("opening parenthesis") << "(live)" << false;
    QTest::newRow("closing parenthesis") << ")x" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("parenthesis inside") << "Live (1998)" << true;
}

void TestLibraryTree::renameRefusals() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    Tree tree;
    tree.model.NewNode(tree.root(), NodeKind::Topic);
    const QModelIndex second = tree.model.NewNode(tree.root(), NodeKind::Topic);
    QCOMPARE(second.data().toString(), "新专题");
    // Renaming to "other" first makes the row's text differ from the refused one, so the later
    // check shows that setData left it alone.
    tree.model.setData(second, "other");
    QCOMPARE(tree.model.setData(second, text), accepted);
    QCOMPARE(second.data().toString(), accepted ? text : QStringLiteral("other"));
    LibraryTreeModel reloaded;
    reloaded.LoadTree(tree.library.Path());
    // The reloaded tree matching the model shows that a refused rename was never written.
    QCOMPARE(reloaded.TreeText(), tree.model.TreeText());
}

void TestLibraryTree::deleteCategoryRemovesNestedTopicRows() {
    Tree tree;
    const QModelIndex category = tree.model.NewCategory(tree.root());
    const QModelIndex topic = tree.model.NewNode(category, NodeKind::Topic);
    const QModelIndex inner = tree.model.NewCategory(category);
    const QModelIndex innerTopic = tree.model.NewNode(inner, NodeKind::Topic);
    const QModelIndex kept = tree.model.NewNode(tree.root(), NodeKind::Topic);
    const QString file = tree.library.Folder() + "/keep.mp3";
    QFile(file).open(QIODevice::WriteOnly);
    tree.library.AddRow(0, LibraryTreeModel::ClassIdOf(topic), "a", {}, file);
    tree.library.AddRow(1, LibraryTreeModel::ClassIdOf(innerTopic), "b");
    tree.library.AddRow(2, LibraryTreeModel::ClassIdOf(innerTopic), "c");
    tree.library.AddRow(3, LibraryTreeModel::ClassIdOf(kept), "d");
    tree.library.AddRow(4, 0, "e");

    // Removing the category deletes the rows of topics at any depth below it (ids 0, 1, 2). It
    // keeps the outside topic's row and the row with class id 0, and leaves the linked file on
    // disk.
    tree.model.RemoveNode(category);
    QCOMPARE(tree.library.Ids(nullptr), (QList<int>{3, 4}));
    QVERIFY(QFile::exists(file));
    QCOMPARE(tree.model.rowCount(tree.root()), 1);
    LibraryTreeModel reloaded;
    reloaded.LoadTree(tree.library.Path());
    QCOMPARE(reloaded.rowCount(reloaded.RootIndex()), 1);
}

void TestLibraryTree::drops() {
    Tree tree;
    const QModelIndex category = tree.model.NewCategory(tree.root());
    const QPersistentModelIndex sub = tree.model.NewNode(category, NodeKind::Topic);
    const QPersistentModelIndex a = tree.model.NewNode(tree.root(), NodeKind::Topic);
    const QPersistentModelIndex b = tree.model.NewNode(tree.root(), NodeKind::ArtistIndex);
    tree.model.setData(a, "A");
    tree.model.setData(b, "B");

    // Onto its own subtree, the root, nothing: refused.
    QVERIFY(!tree.model.Drop(category, sub).isValid());
    QVERIFY(!tree.model.Drop(tree.root(), category).isValid());
    QVERIFY(!tree.model.Drop(a, {}).isValid());

    // A topic onto a topic goes right after it; onto a category to its end.
    QModelIndex moved = tree.model.Drop(b, category);
    // The category holds sub at row 0, so B is appended at row 1; dropping A onto sub then puts A
    // at row 1 and pushes B to row 2.
    QCOMPARE(moved.parent(), QModelIndex(category));
    QCOMPARE(moved.row(), 1);
    moved = tree.model.Drop(a, sub);
    QCOMPARE(moved.parent(), QModelIndex(category));
    QCOMPARE(moved.row(), 1);
    QCOMPARE(tree.model.index(2, 0, category).data().toString(), "B");
    // A keeps class id 12, given at creation after sub's 11, so a moved node keeps its id.
    QCOMPARE(LibraryTreeModel::ClassIdOf(moved), 12);

    // The category onto the root: appended after the remaining nodes.
    tree.model.NewNode(tree.root(), NodeKind::Topic);
    moved = tree.model.Drop(category, tree.root());
    // The root now holds the new topic and the category, which lands last at row 1.
    QCOMPARE(moved.row(), tree.model.rowCount(tree.root()) - 1);
    LibraryTreeModel reloaded;
    reloaded.LoadTree(tree.library.Path());
    QCOMPARE(reloaded.TreeText(), tree.model.TreeText());
}

void TestLibraryTree::dragScrollRule_data() {
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<int>>("scrollingTicks");
    using TreeDragRule::Scroll;
    // A client area from 0 to 200; ticks 1 to 12.
    QTest::newRow("middle") << 100 << int(Scroll::None) << QList<int>{};
    QTest::newRow("10 from the top") << 10 << int(Scroll::None) << QList<int>{};
    // The bands are the 10 pixels inside each edge: y 10 and 190 do not scroll, while 9 and 191
    // do. The farther the cursor goes past a band edge, the more ticks scroll. It is every 6th
    // tick at the edge, every 5th at 20 above, every 4th at 59 above or 40 below, every 2nd at 80
    // below and every tick from 100 above.
    QTest::newRow("inside the top band") << 9 << int(Scroll::Up) << QList<int>{6, 12};
    QTest::newRow("20 past the top band") << -10 << int(Scroll::Up) << QList<int>{5, 10};
    QTest::newRow("59 past the top band") << -49 << int(Scroll::Up) << QList<int>{4, 8, 12};
    QTest::newRow("100 past the top band")
        << -90 << int(Scroll::Up) << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("far above") << -500 << int(Scroll::Up)
                               << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("10 from the bottom") << 190 << int(Scroll::None) << QList<int>{};
    QTest::newRow("inside the bottom band") << 191 << int(Scroll::Down) << QList<int>{6, 12};
    QTest::newRow("40 past the bottom band") << 230 << int(Scroll::Down) << QList<int>{4, 8, 12};
    QTest::newRow("80 past the bottom band")
        << 270 << int(Scroll::Down) << QList<int>{2, 4, 6, 8, 10, 12};
}

void TestLibraryTree::dragScrollRule() {
    QFETCH(int, y);
    QFETCH(int, direction);
    QFETCH(QList<int>, scrollingTicks);
    // ScrollFor takes the cursor y and the client top and bottom; ScrollsOnTick then decides for
    // each tick whether this step scrolls.
    const TreeDragRule::ScrollStep step = TreeDragRule::ScrollFor(y, 0, 200);
    QCOMPARE(int(step.direction), direction);
    QList<int> ticks;
    for (int tick = 1; tick <= 12; ++tick)
        if (TreeDragRule::ScrollsOnTick(step, tick))
            ticks << tick;
    QCOMPARE(ticks, scrollingTicks);
}

QTEST_GUILESS_MAIN(TestLibraryTree)
#include "tst_librarytree.moc"
