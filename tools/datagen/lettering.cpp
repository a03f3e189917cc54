// tools/datagen/lettering.cpp — the game's name in big letters: a hand-drawn stroke alphabet,
// scaled to any size and painted as bevelled, lit metal with an outline and a soft shadow.
#include <algorithm>
#include <cmath>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

// A stroke is a cubic curve in letter units: x to the right, y up from the baseline, the
// x-height 0.6 and the capitals 1.0 tall. A straight stroke repeats its ends as controls.
struct Stroke {
    float x0, y0, x1, y1, x2, y2, x3, y3;
};

constexpr Stroke Line(float xa, float ya, float xb, float yb) {
    return {xa, ya, xa, ya, xb, yb, xb, yb};
}

struct Letter {
    char code;
    float advance;
    int strokeCount;
    Stroke strokes[6];
};

constexpr float k = 0.5523f;  // control distance of a quarter circle

const Letter letters[] = {
    {'T', 0.74f, 2, {Line(0.0f, 1.0f, 0.70f, 1.0f), Line(0.35f, 1.0f, 0.35f, 0.0f)}},
    {'e', 0.66f, 5,
     {Line(0.03f, 0.30f, 0.58f, 0.30f),
      {0.58f, 0.30f, 0.58f, 0.30f + 0.28f * k * 1.07f, 0.30f + 0.28f * k, 0.60f, 0.30f, 0.60f},
      {0.30f, 0.60f, 0.30f - 0.28f * k, 0.60f, 0.02f, 0.30f + 0.30f * k, 0.02f, 0.30f},
      {0.02f, 0.30f, 0.02f, 0.30f - 0.30f * k, 0.30f - 0.28f * k, 0.0f, 0.30f, 0.0f},
      {0.30f, 0.0f, 0.42f, 0.0f, 0.50f, 0.03f, 0.57f, 0.10f}}},
    {'s', 0.52f, 3,
     {{0.44f, 0.52f, 0.36f, 0.62f, 0.06f, 0.63f, 0.06f, 0.45f},
      {0.06f, 0.45f, 0.06f, 0.30f, 0.44f, 0.33f, 0.44f, 0.16f},
      {0.44f, 0.16f, 0.44f, -0.02f, 0.10f, -0.03f, 0.02f, 0.09f}}},
    {'a', 0.68f, 5,
     {{0.56f, 0.30f, 0.56f, 0.30f + 0.30f * k, 0.29f + 0.27f * k, 0.60f, 0.29f, 0.60f},
      {0.29f, 0.60f, 0.29f - 0.27f * k, 0.60f, 0.02f, 0.30f + 0.30f * k, 0.02f, 0.30f},
      {0.02f, 0.30f, 0.02f, 0.30f - 0.30f * k, 0.29f - 0.27f * k, 0.0f, 0.29f, 0.0f},
      {0.29f, 0.0f, 0.29f + 0.27f * k, 0.0f, 0.56f, 0.30f - 0.30f * k, 0.56f, 0.30f},
      Line(0.56f, 0.60f, 0.56f, 0.0f)}},
    {'r', 0.48f, 2,
     {Line(0.05f, 0.60f, 0.05f, 0.0f), {0.05f, 0.36f, 0.12f, 0.56f, 0.28f, 0.62f, 0.44f, 0.55f}}},
    {'i', 0.26f, 2, {Line(0.07f, 0.60f, 0.07f, 0.0f), Line(0.07f, 0.86f, 0.07f, 0.86f)}},
    {'n', 0.64f, 3,
     {Line(0.05f, 0.60f, 0.05f, 0.0f), {0.05f, 0.38f, 0.10f, 0.62f, 0.50f, 0.68f, 0.50f, 0.34f},
      Line(0.50f, 0.34f, 0.50f, 0.0f)}},
};

const Letter* Find(char code) {
    for (const Letter& letter : letters)
        if (letter.code == code) return &letter;
    return nullptr;
}

struct Point {
    float x, y;
};

// The word as line segments in screen pixels (y down), each curve cut into short pieces.
std::vector<std::array<Point, 2>> Segments(std::string_view word, float x, float baseline,
                                           float capHeight) {
    std::vector<std::array<Point, 2>> segments;
    float penX = x;
    for (char code : word) {
        const Letter* letter = Find(code);
        if (!letter) continue;
        for (int s = 0; s < letter->strokeCount; ++s) {
            const Stroke& st = letter->strokes[s];
            Point previous{};
            for (int i = 0; i <= 24; ++i) {
                float t = i / 24.0f, u = 1 - t;
                float bx = u * u * u * st.x0 + 3 * u * u * t * st.x1 + 3 * u * t * t * st.x2 +
                           t * t * t * st.x3;
                float by = u * u * u * st.y0 + 3 * u * u * t * st.y1 + 3 * u * t * t * st.y2 +
                           t * t * t * st.y3;
                Point p{penX + bx * capHeight, baseline - by * capHeight};
                if (i > 0) segments.push_back({previous, p});
                previous = p;
            }
        }
        penX += letter->advance * capHeight;
    }
    return segments;
}

using Segment = std::array<Point, 2>;

// Distance from p to the nearest segment, and the direction from that nearest point to p.
float Nearest(const std::vector<const Segment*>& segments, Point p, Point& direction) {
    float best2 = 1e18f, ex = 0, ey = 0;
    for (const Segment* segment : segments) {
        Point a = (*segment)[0], b = (*segment)[1];
        float gapX = std::max(std::min(a.x, b.x) - p.x, p.x - std::max(a.x, b.x));
        if (gapX > 0 && gapX * gapX >= best2) continue;  // too far to the side to be nearer
        float dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
        float t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f)
                              : 0.0f;
        float nx = p.x - (a.x + t * dx), ny = p.y - (a.y + t * dy);
        float d2 = nx * nx + ny * ny;
        if (d2 < best2) {
            best2 = d2;
            ex = nx;
            ey = ny;
        }
    }
    float d = std::sqrt(best2);
    direction = d > 0 ? Point{ex / d, ey / d} : Point{0, 0};
    return d;
}

// The segments that come within reach of one row of pixels.
std::vector<const Segment*> NearRow(const std::vector<Segment>& segments, float y, float reach) {
    std::vector<const Segment*> near;
    for (const Segment& segment : segments)
        if (std::min(segment[0].y, segment[1].y) - reach <= y && std::max(segment[0].y, segment[1].y) + reach >= y)
            near.push_back(&segment);
    return near;
}

}  // namespace

float LetteringWidth(std::string_view word, float capHeight) {
    float width = 0;
    for (char code : word)
        if (const Letter* letter = Find(code)) width += letter->advance * capHeight;
    return width;
}

void DrawLettering(Canvas& canvas, std::string_view word, float x, float baseline, float capHeight,
                   const LetterStyle& style) {
    auto segments = Segments(word, x, baseline, capHeight);
    float radius = style.strokeWidth * capHeight / 2;
    float outline = std::max(1.2f, radius * 0.22f);
    float reach = radius + outline + style.shadowOffset + 3;
    int x0 = std::max(0, static_cast<int>(x - reach));
    int x1 = std::min(canvas.width - 1, static_cast<int>(x + LetteringWidth(word, capHeight) + reach));
    int y0 = std::max(0, static_cast<int>(baseline - capHeight - reach));
    int y1 = std::min(canvas.height - 1, static_cast<int>(baseline + reach));
    const float light[3] = {-0.45f, -0.6f, 0.66f};  // from the top left, towards the viewer
    for (int py = y0; py <= y1; ++py) {
        auto near = NearRow(segments, py + 0.5f, reach);
        auto nearShadow = NearRow(segments, py - style.shadowOffset + 0.5f, reach);
        for (int px = x0; px <= x1; ++px) {
            Rgb& out = At(canvas, px, py);
            Point direction;
            // The shadow first: a soft copy of the letters, down and to the right.
            float shadowD = Nearest(nearShadow, {px - style.shadowOffset + 0.5f,
                                               py - style.shadowOffset + 0.5f}, direction);
            float shade = 1 - Smooth(radius - 1.5f, radius + outline + 3.5f, shadowD);
            out = Scale(out, 1 - 0.65f * shade);
            float d = Nearest(near, {px + 0.5f, py + 0.5f}, direction);
            float rim = Clamp01(radius + outline - d + 0.5f);
            out = Mix(out, style.outline, rim);
            float cover = Clamp01(radius - d + 0.5f);
            if (cover <= 0) continue;
            // A flat top with a rounded bevel towards the edge of the stroke.
            float s = Clamp01((d / radius - 0.45f) / 0.55f);
            float nz = std::sqrt(1 - s * s * 0.92f);
            float nx = direction.x * s, ny = direction.y * s;
            float lit = std::max(0.0f, nx * light[0] + ny * light[1] + nz * light[2]);
            float hz = nz + light[2];  // the half-way vector, for a glint
            float hl = std::sqrt(nx * nx + ny * ny + hz * hz + 1e-6f);
            float glint = std::pow(std::max(0.0f, (nx * light[0] + ny * light[1] + nz * hz) / hl), 24);
            float t = Clamp01((py - (baseline - capHeight)) / capHeight);
            Rgb face = Mix(style.top, style.bottom, t);
            Rgb colour = Add(Scale(face, 0.25f + 0.95f * lit), Scale(Rgb{1, 0.97f, 0.85f}, 0.55f * glint));
            out = Mix(out, colour, cover);
        }
    }
}

}  // namespace datagen
