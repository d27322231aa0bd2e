// A label that acts as a hyperlink: a click opens its target with the desktop's
// handler, and the text colour follows the mouse in and out. It is reached by
// Tab like any link, Enter or Space opens it, and screen readers know it as a
// link they can open.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class TLnkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Link READ Link WRITE setLink)
    Q_PROPERTY(QColor EnterFontColor READ EnterFontColor WRITE setEnterFontColor)
    Q_PROPERTY(QColor LeaveFontColor READ LeaveFontColor WRITE setLeaveFontColor)
    Q_PROPERTY(QColor VisitedColor READ VisitedColor WRITE setVisitedColor)

public:
    explicit TLnkLabel(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption);

    // What the click hands to the desktop: a web address, or "mailto:" + a mail address.
    QString Link() const { return link_; }
    void setLink(const QString& link) { link_ = link; }

    QColor EnterFontColor() const { return enterColor_; }
    void setEnterFontColor(const QColor& color) { enterColor_ = color; }
    // Setting the leave colour also repaints the text with it unless the mouse is over the label.
    QColor LeaveFontColor() const { return leaveColor_; }
    void setLeaveFontColor(const QColor& color);
    QColor VisitedColor() const { return visitedColor_; }
    void setVisitedColor(const QColor& color) { visitedColor_ = color; }

    // The colour the text is drawn in right now.
    QColor FontColor() const;

    // Opens the target as a click does.
    void OpenLink();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintText(const QColor& color);

    QString link_;
    QColor enterColor_{Qt::red};
    QColor leaveColor_{Qt::red};
    QColor visitedColor_{Qt::red};
    bool pressed_ = false;
};
