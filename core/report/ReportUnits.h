#pragma once

// Units shared by the report's layout and its painting. Layout works in millimetres; text is
// measured and painted in dots of 1/720 inch whatever the device, so that a line breaks in the
// same place in the preview, on paper and in a PDF.

#include <QFont>
#include <QRectF>

class QPaintDevice;

namespace ReportUnits {

inline constexpr double Dpi = 720.0;
inline constexpr double MmPerInch = 25.4;

inline double ToDots(double mm)
{
    return mm * Dpi / MmPerInch;
}
inline double ToMm(double dots)
{
    return dots * MmPerInch / Dpi;
}
inline QRectF ToDots(const QRectF& mm)
{
    return {ToDots(mm.x()), ToDots(mm.y()), ToDots(mm.width()), ToDots(mm.height())};
}

// The font with its size in dots, unhinted, for measuring and painting at Dpi.
QFont DotFont(const QFont& font);

// A device of Dpi for laying out rich text.
QPaintDevice* MeasureDevice();

// Height in millimetres that the text needs in a cell of the given width, padding included.
double TextHeightMm(const QString& text, const QFont& font, double widthMm, double paddingMm,
                    bool wordWrap);

} // namespace ReportUnits
