// Draws the program's pictures: the start-up splash, the window icon and the
// program file's icon.
//
//   taper-images [output-directory]
//
// writes splash.png (750 x 562, 8-bit RGB), icon64.png (64 x 64, 8-bit RGB),
// icon256.png (256 x 256, 8-bit RGB: the installed desktop icon) and
// icon256.ico (the same drawing, 8 bits per pixel, 256-colour palette) into
// the given directory, the current directory if none is given. The
// drawing depends only on this file and the DejaVu Sans font, so running it
// again reproduces the committed pictures.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Fonts

const char* const font_family = "DejaVu Sans";

// Registers the DejaVu Sans files directly, so the type does not depend on
// what fontconfig would pick as a substitute on this machine.
void loadFonts()
{
    const char* const files[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    };
    for (const char* file : files)
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

QFont dejaVu(int pixel_size, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(font_family));
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// ---------------------------------------------------------------------------
// Taper geometry

// Outline of a drawn taper seen from the side, as the program's profile view
// shows it: untouched fiber of radius r0 at both ends, a smooth transition,
// and a waist of radius rw over the middle. Lengths in the caller's units.
struct TaperShape {
    double left = 0;        // x of the left fiber end
    double right = 0;       // x of the right fiber end
    double axis = 0;        // y of the centre line
    double r0 = 0;          // radius of the untouched fiber
    double rw = 0;          // radius at the waist
    double half_waist = 0;  // half length of the uniform waist
    double half_taper = 0;  // half length from the centre to the untouched fiber

    double centre() const { return 0.5 * (left + right); }

    double radius(double x) const
    {
        const double u = std::abs(x - centre());
        double t = (u - half_waist) / (half_taper - half_waist);
        t = std::clamp(t, 0.0, 1.0);
        // Smootherstep: continuous slope and curvature at both joints, so the
        // outline has no visible kinks.
        const double s = t * t * t * (t * (6 * t - 15) + 10);
        return rw + (r0 - rw) * s;
    }

    // Closed outline between the mirrored curves y = axis -/+ scale * radius.
    QPainterPath band(double scale, double step) const
    {
        QPainterPath path;
        path.moveTo(left, axis - scale * radius(left));
        for (double x = left + step; x < right; x += step)
            path.lineTo(x, axis - scale * radius(x));
        path.lineTo(right, axis - scale * radius(right));
        path.lineTo(right, axis + scale * radius(right));
        for (double x = right - step; x > left; x -= step)
            path.lineTo(x, axis + scale * radius(x));
        path.lineTo(left, axis + scale * radius(left));
        path.closeSubpath();
        return path;
    }

    // One open curve at y = axis + offset * radius(x), left to right.
    QPainterPath curve(double offset, double step) const
    {
        QPainterPath path;
        path.moveTo(left, axis + offset * radius(left));
        for (double x = left + step; x < right; x += step)
            path.lineTo(x, axis + offset * radius(x));
        path.lineTo(right, axis + offset * radius(right));
        return path;
    }
};

// Colours shared by the splash and the icons.
const QColor glass_edge(0x7f, 0xd8, 0xf0);
const QColor glass_dark(0x1d, 0x5f, 0x7c);
const QColor glass_light(0xa9, 0xe6, 0xf5);
const QColor core_colour(0xe8, 0xfb, 0xff);
const QColor heat_hot(0xff, 0xe2, 0x9a);
const QColor heat_warm(0xff, 0x8a, 0x2a);

// The fiber body: glass fill, heat glow around the waist, core, highlight and
// outline. unit is the size of one device pixel in the caller's units, so the
// same drawing serves the splash and the icons.
void paintFiber(QPainter& p, const TaperShape& shape, double unit, double glow_radius, bool with_core)
{
    const double step = 0.5 * unit;
    const QPainterPath body = shape.band(1.0, step);

    // Glass: darker at the rim, lighter inside, like a lit cylinder.
    QLinearGradient fill(0, shape.axis - shape.r0, 0, shape.axis + shape.r0);
    fill.setColorAt(0.0, glass_dark);
    fill.setColorAt(0.3, glass_light.darker(115));
    fill.setColorAt(0.5, glass_light);
    fill.setColorAt(0.75, glass_dark.lighter(140));
    fill.setColorAt(1.0, glass_dark);
    p.fillPath(body, fill);

    // Softened glass where it is hot: the waist glows.
    p.save();
    p.setClipPath(body);
    QRadialGradient heat(QPointF(shape.centre(), shape.axis), glow_radius);
    QColor hot = heat_hot;
    QColor warm = heat_warm;
    QColor none = heat_warm;
    hot.setAlphaF(0.95f);
    warm.setAlphaF(0.55f);
    none.setAlphaF(0.0f);
    heat.setColorAt(0.0, hot);
    heat.setColorAt(0.45, warm);
    heat.setColorAt(1.0, none);
    p.fillRect(
        QRectF(shape.centre() - glow_radius, shape.axis - glow_radius, 2 * glow_radius, 2 * glow_radius),
        heat);
    p.restore();

    if (with_core) {
        // The core thins with the cladding: its radius keeps the same ratio.
        QColor core = core_colour;
        core.setAlphaF(0.45f);
        p.fillPath(shape.band(0.08, step), core);
    }

    // Specular highlight along the upper flank.
    QColor shine(255, 255, 255);
    shine.setAlphaF(0.28f);
    QPen shine_pen(shine, 2.4 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(shape.curve(-0.58, step), shine_pen);

    QPen outline(glass_edge, 1.8 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(shape.curve(-1.0, step), outline);
    p.strokePath(shape.curve(1.0, step), outline);
    // The cleaved end faces.
    p.setPen(outline);
    p.drawLine(QPointF(shape.left, shape.axis - shape.r0), QPointF(shape.left, shape.axis + shape.r0));
    p.drawLine(QPointF(shape.right, shape.axis - shape.r0), QPointF(shape.right, shape.axis + shape.r0));
}

// The heating beam: a focused cone coming down onto the waist, fading in from
// above. top is where it starts, spread its half width there.
void paintBeam(QPainter& p, const TaperShape& shape, double top, double spread, double focus_width)
{
    const double cx = shape.centre();
    const double bottom = shape.axis;
    QPainterPath cone;
    cone.moveTo(cx - spread, top);
    cone.cubicTo(cx - spread, top + 0.45 * (bottom - top), cx - focus_width,
                 bottom - 0.25 * (bottom - top), cx - focus_width, bottom);
    cone.lineTo(cx + focus_width, bottom);
    cone.cubicTo(cx + focus_width, bottom - 0.25 * (bottom - top), cx + spread,
                 top + 0.45 * (bottom - top), cx + spread, top);
    cone.closeSubpath();

    QLinearGradient fade(0, top, 0, bottom);
    QColor start(0xff, 0x6a, 0x1f);
    QColor end(0xff, 0x9c, 0x3c);
    start.setAlphaF(0.0f);
    end.setAlphaF(0.42f);
    fade.setColorAt(0.0, start);
    fade.setColorAt(1.0, end);
    p.fillPath(cone, fade);

    // Brighter inner part of the beam.
    QPainterPath inner;
    const double s2 = 0.4 * spread;
    const double f2 = 0.45 * focus_width;
    inner.moveTo(cx - s2, top);
    inner.cubicTo(cx - s2, top + 0.45 * (bottom - top), cx - f2, bottom - 0.25 * (bottom - top), cx - f2,
                  bottom);
    inner.lineTo(cx + f2, bottom);
    inner.cubicTo(cx + f2, bottom - 0.25 * (bottom - top), cx + s2, top + 0.45 * (bottom - top), cx + s2,
                  top);
    inner.closeSubpath();
    QLinearGradient fade2(0, top, 0, bottom);
    QColor start2(0xff, 0xc0, 0x70);
    QColor end2(0xff, 0xe0, 0xa0);
    start2.setAlphaF(0.0f);
    end2.setAlphaF(0.45f);
    fade2.setColorAt(0.0, start2);
    fade2.setColorAt(1.0, end2);
    p.fillPath(inner, fade2);
}

// Halo of the hot zone, drawn before the fiber so that it shines around it.
void paintHalo(QPainter& p, const TaperShape& shape, double radius)
{
    QRadialGradient halo(QPointF(shape.centre(), shape.axis), radius);
    QColor c0(0xff, 0x9a, 0x3a);
    QColor c1(0xff, 0x6a, 0x1f);
    QColor c2(0xff, 0x6a, 0x1f);
    c0.setAlphaF(0.50f);
    c1.setAlphaF(0.16f);
    c2.setAlphaF(0.0f);
    halo.setColorAt(0.0, c0);
    halo.setColorAt(0.4, c1);
    halo.setColorAt(1.0, c2);
    p.fillRect(QRectF(shape.centre() - radius, shape.axis - radius, 2 * radius, 2 * radius), halo);
}

void paintBackground(QPainter& p, const QRectF& area)
{
    QLinearGradient bg(area.topLeft(), area.bottomLeft());
    bg.setColorAt(0.0, QColor(0x0b, 0x16, 0x26));
    bg.setColorAt(1.0, QColor(0x16, 0x2a, 0x44));
    p.fillRect(area, bg);
}

// ---------------------------------------------------------------------------
// Splash

QImage drawSplash()
{
    const int width = 750;
    const int height = 562;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF area(0, 0, width, height);
    paintBackground(p, area);

    // Faint plotting grid, as behind a measured profile.
    {
        QColor grid(0x9f, 0xc4, 0xe8);
        grid.setAlphaF(0.06f);
        p.setPen(QPen(grid, 1.0));
        for (int x = 25; x < width; x += 50)
            p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height));
        for (int y = 12; y < height; y += 50)
            p.drawLine(QPointF(0, y + 0.5), QPointF(width, y + 0.5));
    }

    TaperShape shape;
    shape.left = 55;
    shape.right = 695;
    shape.axis = 382;
    shape.r0 = 62;
    shape.rw = 8;
    shape.half_waist = 38;
    shape.half_taper = 250;

    // Symmetry axis, dashed, across the whole picture.
    {
        QColor axis(0x9f, 0xc4, 0xe8);
        axis.setAlphaF(0.35f);
        QPen pen(axis, 1.0, Qt::CustomDashLine);
        pen.setDashPattern({8, 4, 2, 4});
        p.setPen(pen);
        p.drawLine(QPointF(18, shape.axis + 0.5), QPointF(width - 18, shape.axis + 0.5));
    }

    paintHalo(p, shape, 150);
    paintBeam(p, shape, 205, 46, 10);
    paintFiber(p, shape, 1.0, 70, true);

    // Dimension mark below: the tapered length between the untouched ends.
    {
        QColor mark(0xb8, 0xd2, 0xea);
        mark.setAlphaF(0.7f);
        p.setPen(QPen(mark, 1.0));
        const double by = shape.axis + shape.r0 + 34;
        const double bx0 = shape.centre() - shape.half_taper;
        const double bx1 = shape.centre() + shape.half_taper;
        p.drawLine(QPointF(bx0, by + 0.5), QPointF(bx1, by + 0.5));
        p.drawLine(QPointF(bx0 + 0.5, by - 4), QPointF(bx0 + 0.5, by + 5));
        p.drawLine(QPointF(bx1 + 0.5, by - 4), QPointF(bx1 + 0.5, by + 5));

        p.setFont(dejaVu(13, QFont::Normal));
        p.setPen(mark);
        p.drawText(QRectF(bx0, by + 6, bx1 - bx0, 20), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("taper length"));
    }

    // Title and subtitle.
    const QFont title_font = dejaVu(62, QFont::Bold);
    p.setFont(title_font);
    p.setPen(QColor(0xf2, 0xf7, 0xfc));
    const QRectF title_box(0, 62, width, 80);
    p.drawText(title_box, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Taper calculator"));

    // Thin accent rule between title and subtitle, in the beam's colour.
    {
        QLinearGradient rule(width / 2.0 - 160, 0, width / 2.0 + 160, 0);
        QColor edge(0xff, 0x8a, 0x2a);
        QColor mid(0xff, 0xb0, 0x50);
        edge.setAlphaF(0.0f);
        rule.setColorAt(0.0, edge);
        rule.setColorAt(0.5, mid);
        rule.setColorAt(1.0, edge);
        p.fillRect(QRectF(width / 2.0 - 160, 150, 320, 2), rule);
    }

    p.setFont(dejaVu(21, QFont::Normal));
    p.setPen(QColor(0xa9, 0xc3, 0xdc));
    p.drawText(QRectF(0, 160, width, 34), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("CO\u2082-laser fiber taper simulation"));

    p.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

// ---------------------------------------------------------------------------
// Icons

// The icon drawing in a 64 x 64 logical square, scaled to size pixels.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double scale = size / 64.0;
    p.scale(scale, scale);
    const double unit = 1.0 / scale;  // one device pixel in logical units

    paintBackground(p, QRectF(0, 0, 64, 64));

    TaperShape shape;
    shape.left = 3;
    shape.right = 61;
    shape.axis = 34;
    shape.r0 = 13;
    shape.rw = 2.6;
    shape.half_waist = 4;
    shape.half_taper = 22;

    paintHalo(p, shape, 20);
    paintBeam(p, shape, 2, 9, 2.5);
    // At 64 pixels the fiber needs a stronger outline to stay crisp.
    paintFiber(p, shape, std::max(unit, 0.75), 10, size >= 128);

    p.end();
    return image;
}

// ---------------------------------------------------------------------------
// Colour quantisation (median cut) for the 8-bit icon

struct ColourCount {
    std::array<int, 3> rgb;
    std::uint64_t count;
};

struct Box {
    std::vector<ColourCount> colours;

    std::uint64_t population() const
    {
        std::uint64_t n = 0;
        for (const auto& c : colours)
            n += c.count;
        return n;
    }

    // Channel with the widest range and that range.
    std::pair<int, int> widestChannel() const
    {
        int best = 0;
        int best_range = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = 255;
            int hi = 0;
            for (const auto& c : colours) {
                lo = std::min(lo, c.rgb[ch]);
                hi = std::max(hi, c.rgb[ch]);
            }
            if (hi - lo > best_range) {
                best_range = hi - lo;
                best = ch;
            }
        }
        return {best, best_range};
    }

    QRgb mean() const
    {
        double sum[3] = {0, 0, 0};
        double n = 0;
        for (const auto& c : colours) {
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += double(c.rgb[ch]) * double(c.count);
            n += double(c.count);
        }
        auto channel = [&](int ch) { return int(std::lround(sum[ch] / n)); };
        return qRgb(channel(0), channel(1), channel(2));
    }
};

// An adaptive palette of at most 256 colours for image (opaque), by median
// cut: the box whose colours spread widest, weighted by how many pixels it
// holds, is split at its weighted median until there are 256 boxes.
std::vector<QRgb> medianCutPalette(const QImage& image)
{
    std::map<QRgb, std::uint64_t> histogram;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++histogram[line[x] | 0xff000000u];
    }

    std::vector<QRgb> palette;
    if (histogram.size() <= 256) {
        for (const auto& [rgb, n] : histogram)
            palette.push_back(rgb);
        return palette;
    }

    std::vector<Box> boxes(1);
    for (const auto& [rgb, n] : histogram)
        boxes[0].colours.push_back({{qRed(rgb), qGreen(rgb), qBlue(rgb)}, n});

    while (boxes.size() < 256) {
        std::size_t pick = boxes.size();
        double best_score = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours.size() < 2)
                continue;
            const auto [ch, range] = boxes[i].widestChannel();
            (void)ch;
            // The square root tempers the weight of large flat areas, so the
            // rarer but visible edge colours still get entries.
            const double score = double(range) * std::sqrt(double(boxes[i].population()));
            if (score > best_score) {
                best_score = score;
                pick = i;
            }
        }
        if (pick == boxes.size())
            break;

        Box& box = boxes[pick];
        const int ch = box.widestChannel().first;
        std::sort(box.colours.begin(), box.colours.end(),
                  [ch](const ColourCount& a, const ColourCount& b) { return a.rgb[ch] < b.rgb[ch]; });
        const std::uint64_t half = box.population() / 2;
        std::uint64_t seen = 0;
        std::size_t cut = 1;
        for (std::size_t i = 0; i + 1 < box.colours.size(); ++i) {
            seen += box.colours[i].count;
            cut = i + 1;
            if (seen >= half)
                break;
        }
        Box upper;
        upper.colours.assign(box.colours.begin() + std::ptrdiff_t(cut), box.colours.end());
        box.colours.resize(cut);
        boxes.push_back(std::move(upper));
    }

    for (const auto& box : boxes)
        palette.push_back(box.mean());
    return palette;
}

// image as 8-bit indices into a 256-entry palette (unused entries black).
QImage toIndexed8(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> palette = medianCutPalette(image);
    palette.resize(256, qRgb(0, 0, 0));
    const std::size_t used = palette.size();

    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(QList<QRgb>(palette.begin(), palette.end()));

    std::map<QRgb, int> nearest;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = in[x] | 0xff000000u;
            auto it = nearest.find(c);
            if (it == nearest.end()) {
                int best = 0;
                long best_d = -1;
                for (std::size_t i = 0; i < used; ++i) {
                    const long dr = qRed(c) - qRed(palette[i]);
                    const long dg = qGreen(c) - qGreen(palette[i]);
                    const long db = qBlue(c) - qBlue(palette[i]);
                    // Green weighs most for the eye, blue least.
                    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (best_d < 0 || d < best_d) {
                        best_d = d;
                        best = int(i);
                    }
                }
                it = nearest.emplace(c, best).first;
            }
            line[x] = uchar(it->second);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// ICO writing

void putU8(QByteArray& out, unsigned v)
{
    out.append(char(v & 0xffu));
}

void putU16(QByteArray& out, unsigned v)
{
    putU8(out, v);
    putU8(out, v >> 8);
}

void putU32(QByteArray& out, std::uint32_t v)
{
    putU16(out, v & 0xffffu);
    putU16(out, v >> 16);
}

// A Windows icon file with one 256 x 256, 8 bits per pixel image in the
// classic layout: ICONDIR, one ICONDIRENTRY, then a headerless DIB
// (BITMAPINFOHEADER, palette, XOR rows bottom-up, AND mask rows bottom-up).
// All integers little-endian.
QByteArray icoFile(const QImage& indexed)
{
    const int side = 256;
    Q_ASSERT(indexed.format() == QImage::Format_Indexed8);
    Q_ASSERT(indexed.width() == side && indexed.height() == side);

    const std::uint32_t header_bytes = 40;
    const std::uint32_t palette_bytes = 256 * 4;
    const std::uint32_t xor_bytes = side * side;   // rows of 256 bytes: already 4-aligned
    const std::uint32_t and_row_bytes = side / 8;  // 32 bytes: already 4-aligned
    const std::uint32_t and_bytes = side * and_row_bytes;
    const std::uint32_t image_bytes = header_bytes + palette_bytes + xor_bytes + and_bytes;
    const std::uint32_t image_offset = 6 + 16;

    QByteArray out;
    out.reserve(int(image_offset + image_bytes));

    // ICONDIR
    putU16(out, 0);  // reserved
    putU16(out, 1);  // type: icon
    putU16(out, 1);  // one image

    // ICONDIRENTRY
    putU8(out, 0);   // width 256
    putU8(out, 0);   // height 256
    putU8(out, 0);   // colour count: 0 when there are 256 or more
    putU8(out, 0);   // reserved
    putU16(out, 1);  // planes
    putU16(out, 8);  // bits per pixel
    putU32(out, image_bytes);
    putU32(out, image_offset);

    // BITMAPINFOHEADER; the height counts the XOR and the AND bitmap.
    putU32(out, header_bytes);
    putU32(out, side);
    putU32(out, 2 * side);
    putU16(out, 1);  // planes
    putU16(out, 8);  // bits per pixel
    putU32(out, 0);  // BI_RGB, uncompressed
    putU32(out, xor_bytes + and_bytes);
    putU32(out, 0);    // horizontal resolution: unspecified
    putU32(out, 0);    // vertical resolution: unspecified
    putU32(out, 256);  // colours used
    putU32(out, 0);    // all colours important

    // Palette as B, G, R, 0.
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        putU8(out, unsigned(qBlue(c)));
        putU8(out, unsigned(qGreen(c)));
        putU8(out, unsigned(qRed(c)));
        putU8(out, 0);
    }

    // XOR bitmap: palette indices, bottom row first.
    for (int y = side - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), side);

    // AND mask: all zero, every pixel opaque.
    out.append(QByteArray(int(and_bytes), '\0'));

    Q_ASSERT(std::uint32_t(out.size()) == image_offset + image_bytes);
    return out;
}

// ---------------------------------------------------------------------------

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size() && file.flush();
}

bool savePng(const QImage& image, const QString& path)
{
    // RGB888 makes the PNG writer emit colour type 2 (RGB, 8 bits), no alpha.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return rgb.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    loadFonts();

    const QFontInfo info(dejaVu(20, QFont::Normal));
    if (info.family() != QString::fromLatin1(font_family))
        std::fprintf(stderr, "taper-images: %s not found, using %s\n", font_family,
                     qPrintable(info.family()));

    const QStringList args = QGuiApplication::arguments();
    const QDir dir(args.size() > 1 ? args.at(1) : QDir::currentPath());
    if (!dir.exists()) {
        std::fprintf(stderr, "taper-images: no directory %s\n", qPrintable(dir.path()));
        return EXIT_FAILURE;
    }

    bool ok = true;
    ok = savePng(drawSplash(), dir.filePath(QStringLiteral("splash.png"))) && ok;
    ok = savePng(drawIcon(64), dir.filePath(QStringLiteral("icon64.png"))) && ok;
    const QImage icon256 = drawIcon(256);
    ok = savePng(icon256, dir.filePath(QStringLiteral("icon256.png"))) && ok;
    ok = writeFile(dir.filePath(QStringLiteral("icon256.ico")), icoFile(toIndexed8(icon256))) && ok;
    if (!ok) {
        std::fprintf(stderr, "taper-images: could not write the pictures into %s\n",
                     qPrintable(dir.path()));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
