#include "platform/app_style.h"

#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>

namespace platform {

namespace {

// An icon of the base style made only when first asked for its pictures. A menu bar asks the style
// for its overflow button's arrow when it is built, and reading that image file starts Qt's
// image readers (each a library to load); the button is seldom shown.
class DeferredStyleIcon : public QIconEngine {
public:
    DeferredStyleIcon(QStyle* base, QStyle::StandardPixmap which) : base_(base), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new DeferredStyleIcon(base_, which_); }
    QString key() const override { return QStringLiteral("DeferredStyleIcon"); }
    bool isNull() override { return false; }

private:
    const QIcon& icon() {
        if (!made_ && base_) {
            made_ = true;
            icon_ = base_->standardIcon(which_);
        }
        return icon_;
    }

    QPointer<QStyle> base_;
    QStyle::StandardPixmap which_;
    bool made_ = false;
    QIcon icon_;
};

class AppStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredStyleIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

QStyle* newAppStyle() { return new AppStyle; }

}  // namespace platform
