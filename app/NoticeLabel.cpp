/*
 * Paints the label's text itself. The text is split into paragraphs at line breaks, each paragraph
 * is laid out with QTextLayout, and every line advances by a fixed step.
 */
#include "app/NoticeLabel.h"

#include <QPainter>
#include <QTextLayout>

namespace vintrel {

NoticeLabel::NoticeLabel(QWidget* parent) : QLabel(parent) {}

void NoticeLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetricsF metrics(font());
  // The step is the font's pixel size when that is set, otherwise its metric height. With the
  // 14-pixel notice font, each line sits 14 pixels below the previous one.
  const qreal step = font().pixelSize() > 0 ? font().pixelSize() : metrics.height();
  // The glyphs of a CJK font sit well inside its ascent; lift each line so they share the step.
  const qreal lift = metrics.ascent() - step * 0.88;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  qreal y = 0;
  QString text = this->text();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width());
      // One y runs on across paragraphs, so no extra gap separates them.
      line.setPosition(QPointF(0, y - lift));
      y += step;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
  }
}

}  // namespace vintrel
