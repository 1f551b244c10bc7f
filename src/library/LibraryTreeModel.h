#pragma once

#include <QAbstractItemModel>
#include <QByteArray>

#include <memory>
#include <vector>

// The kind of a library tree node, which is also its image index.
enum class NodeKind : int {
    Root = 0,
    Category = 1,
    Topic = 3,
    ArtistIndex = 5,
    AlbumIndex = 6,
    GenreIndex = 7,
};

// The library tree: a root, categories that group nodes, topics that hold
// music files (by class id) and artist, album and genre indexes. Its text
// (ItemDir) is written after every change.
class LibraryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, ClassIdRole };

    explicit LibraryTreeModel(QObject* parent = nullptr);
    ~LibraryTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames a node; false when a sibling has that text already or the
    // text would not read back from the stored tree.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Reads the tree from the database (an empty library gets the root).
    void LoadTree(const QString& dbPath);
    bool SaveTree() const;
    const QString& DatabasePath() const { return m_dbPath; }

    QByteArray TreeText() const;
    void SetTreeText(const QByteArray& text);
    int NextClassId() const { return m_nNextClassId; }

    QModelIndex RootIndex() const;
    static NodeKind KindOf(const QModelIndex& index);
    static int ClassIdOf(const QModelIndex& index);
    static bool HoldsChildren(NodeKind kind) {
        return kind == NodeKind::Root || kind == NodeKind::Category;
    }
    // Texts that would be read back as a group line or break the line structure.
    static bool IsStorableText(const QString& text);

    // New nodes as the last child of parent (the root or a category).
    QModelIndex NewCategory(const QModelIndex& parent);
    QModelIndex NewNode(const QModelIndex& parent, NodeKind kind);
    // Deletes the node with its subtree and the database rows of its topics'
    // files; the files on disk stay.
    void RemoveNode(const QModelIndex& index);

    bool CanDrop(const QModelIndex& dragged, const QModelIndex& target) const;
    // Moves dragged after target, or to the end of a root or category
    // target. Returns the node's new index, or an invalid one when refused.
    QModelIndex Drop(const QModelIndex& dragged, const QModelIndex& target);

    // The statement and values that list a node's files; null for nodes without files.
    struct FilesQuery {
        const char* sql = nullptr;
        QVariantList params;
    };
    static FilesQuery FilesOf(const QModelIndex& index);

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    QModelIndex Append(Node* parent, std::unique_ptr<Node> node);
    void Clear();
    void DeleteTopicFiles(const Node* node) const;

    // Holds the top-level nodes; the library root is its first child.
    std::unique_ptr<Node> m_top;
    QString m_dbPath;
    int m_nNextClassId = kFirstClassId;
    static constexpr int kFirstClassId = 10;
};
