#pragma once

#include <QLayout>
#include <QRect>

#include <vector>

// Proportional anchors, the way the phone's dialogs and pages keep their
// designed look when resized: each child keeps the rectangle it had when it
// was anchored and, per pixel the parent grew, moves by a share of it and
// grows by another share (percentages 0-100). The parent's size when the
// layout was created is its minimum size.
class AnchorLayout : public QLayout {
    Q_OBJECT
public:
    struct Anchor {
        int xMove = 0;
        int yMove = 0;
        int widthGrow = 0;
        int heightGrow = 0;
    };
    static constexpr Anchor kFixed{0, 0, 0, 0};
    static constexpr Anchor kGrowBoth{0, 0, 100, 100};
    static constexpr Anchor kBottomFullWidth{0, 100, 100, 0};
    static constexpr Anchor kTopRight{100, 0, 0, 0};

    // parent's present size becomes the designed size.
    explicit AnchorLayout(QWidget *parent);
    ~AnchorLayout() override;

    // Anchors child (a child of the parent) at its present geometry.
    void addAnchor(QWidget *child, Anchor anchor);
    // Anchors child at a rectangle of the parent at its designed size.
    void addAnchor(QWidget *child, const QRect &designed, Anchor anchor);

    // Where a rectangle anchored at a parent of designed size goes when the parent is parentSize.
    static QRect place(const QRect &designed, Anchor anchor, QSize designedParent, QSize parentSize);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry {
        QLayoutItem *item;
        Anchor anchor;
        QRect designed;
    };
    QSize designedSize_;
    std::vector<Entry> entries_;
};
