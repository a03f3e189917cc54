// tools/datagen/levels.cpp — the eight level pictures, each a theme drawn by code. The pieces come
// from the top-left 200x160, and each must carry something of its own (a shape running through it,
// light that tells top from bottom and left from right, a landmark): in Picture mode they are all
// a player has to go by.
#include <algorithm>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

constexpr float pi = 3.14159265f;

using Painter = Rgb (*)(float, float);

// Four samples a pixel, so that fine lace stays lace instead of breaking into single dots.
Rgb Supersampled(Painter sample, float x, float y) {
    Rgb sum{0, 0, 0};
    for (int k = 0; k < 4; ++k)
        sum = Add(sum, Scale(sample(x - 0.25f + 0.5f * (k % 2), y - 0.25f + 0.5f * (k / 2)), 0.25f));
    return sum;
}

// Level 1: sunrise over snow-capped mountains and rolling hills, a river winding to the front
// past a farm, a field in flower and a stand of trees. The light comes from the sun: the sky
// runs from night blue on the left to gold on the right, and the hills are lit on the sun's side.
constexpr float sunX = 138, sunY = 58;

Rgb SunriseSky(float x, float y) {
    float r = std::hypot(x - sunX, y - sunY), t = Clamp01(y / 95), across = Clamp01(x / 200);
    float hue = (280 + 140 * across + 30 * t) * pi / 180, chroma = 32 + 12 * t;
    Rgb sky = FromLab(24 + 26 * across + 42 * std::pow(t, 1.3f), chroma * std::cos(hue), chroma * std::sin(hue));
    sky = Add(sky, Scale(Rgb{1.0f, 0.7f, 0.3f}, 0.5f * std::exp(-r / 40)));
    // Rays fan out from the sun, so every patch of sky points the way to it.
    float ray = Smooth(0.2f, 0.9f, std::sin(std::atan2(y - sunY, x - sunX) * 16));
    sky = Add(sky, Scale(Rgb{1.0f, 0.85f, 0.6f}, 0.16f * ray * Clamp01(r / 25) * std::exp(-r / 150)));
    // Clouds, grey-violet far from the sun and lit pink and gold near it.
    float cloud = Fbm(x / 38, y / 11, 7, 5) + 0.12f * std::sin(x / 23) * Clamp01(1 - x / 120);
    cloud = Smooth(0.50f, 0.70f, cloud) * Clamp01(1 - y / 80);
    Rgb lit = Mix(Rgb{0.50f, 0.45f, 0.68f}, Rgb{1.0f, 0.78f, 0.62f}, std::exp(-r / 70));
    sky = Mix(sky, Mix(lit, Rgb{0.55f, 0.35f, 0.5f}, 0.5f * t), cloud * 0.85f);
    if (r < 15) sky = Mix(sky, Rgb{1.0f, 0.96f, 0.7f}, Clamp01(15 - r));
    return sky;
}

// Four ranges, each in front of the last: snow on the far one, lavender and a yellow field on
// the near ones.
Rgb SunriseHills(float x, float y, Rgb sky) {
    Rgb colour = sky;
    static const Rgb hills[4] = {{0.46f, 0.38f, 0.64f}, {0.28f, 0.44f, 0.50f},
                                 {0.26f, 0.52f, 0.22f}, {0.14f, 0.38f, 0.12f}};
    for (int h = 0; h < 4; ++h) {
        float ridge = 70 + h * 22 + 14 * std::sin(x / (31.0f - h * 4) + h * 1.7f) +
                      7 * std::sin(x / 11.0f + h) + 10 * (Fbm(x / 40, h * 3.0f, 3, 3) - 0.5f);
        if (y <= ridge) continue;
        float depth = Clamp01((y - ridge) / 40);
        Rgb hill = Mix(hills[h], Scale(hills[h], 0.55f), depth);
        float grass = Fbm(x / 6, y / 3, 40 + h, 3);
        // Lit on the sun's side, in a cool shade away from it.
        float light = Clamp01(1 - std::fabs(x - sunX) / 110);
        hill = Mix(Rgb{hill.r * 0.6f, hill.g * 0.7f, hill.b * 1.1f}, Add(hill, Rgb{0.12f, 0.08f, -0.04f}), light);
        hill = Scale(hill, 0.85f + 0.3f * grass);
        if (h == 0 && y < ridge + 7 - 9 * Fbm(x / 8, 1, 8, 2)) hill = Mix(hill, Rgb{0.95f, 0.9f, 0.95f}, 0.85f);
        // Lavender in rows on the nearest hill, in the shade at the left.
        if (h == 3 && y > ridge + 6 && x < 50 + 8 * std::sin(y / 9) + 0.5f * (y - ridge)) {
            float rows = 0.5f + 0.5f * std::sin(x * 0.9f - y * 0.5f);
            hill = Mix(Rgb{0.30f, 0.22f, 0.40f}, Rgb{0.62f, 0.45f, 0.85f}, rows * (0.7f + 0.3f * grass));
        }
        // A field in flower on the third hill, on the sunny side.
        if (h == 2 && x > 150 && x < 215 && y > ridge + 4 && y < ridge + 22)
            hill = Mix(Rgb{0.98f, 0.85f, 0.15f}, Rgb{0.8f, 0.6f, 0.1f}, Noise(x / 2, y, 41));
        colour = Mix(hill, Mix(sky, hill, 0.4f), 0.35f * (3 - h) / 3.0f * (1 - depth));
    }
    return colour;
}

// The farm: white walls under a red roof, on the second hill to the left.
void SunriseFarm(float x, float y, Rgb& colour) {
    float left = 22, right = 42, eaves = 109, floor = 118;
    if (x > left && x < right && y > eaves && y < floor) {
        colour = x < left + 4 ? Rgb{0.55f, 0.5f, 0.5f} : Rgb{0.92f, 0.88f, 0.8f};
        if (std::fabs(x - 34) < 2 && y > 112) colour = {0.25f, 0.15f, 0.1f};  // the door
    }
    float roof = eaves - 10 + 0.45f * std::fabs(x - (left + right) / 2);
    if (y <= eaves && y > roof && x > left - 2 && x < right + 2) colour = {0.75f, 0.18f, 0.12f};
}

Rgb Sunrise(float x, float y) {
    Rgb sky = SunriseSky(x, y);
    Rgb colour = SunriseHills(x, y, sky);
    SunriseFarm(x, y, colour);
    // The track from the farm down to the front.
    float track = 34 - 0.3f * (y - 118) + 5 * std::sin((y - 118) / 8);
    if (y > 118 && std::fabs(x - track) < 1.5f + (y - 118) * 0.06f) colour = {0.72f, 0.58f, 0.38f};
    // Poppies in the near grass on the sunny side.
    if (y > 140 && x > 125 && Hash(static_cast<int>(x / 2), static_cast<int>(y / 2), 43) % 14 == 0)
        colour = {0.92f, 0.18f, 0.1f};
    // The river: a band that widens as it comes nearer, glinting with the sky's gold.
    float centre = 100 + 55 * std::sin(y / 23.0f) * (y - 95) / 80;
    float half = (y - 108) * 0.28f;
    if (y > 108 && std::fabs(x - centre) < half) {
        float shimmer = Smooth(0.55f, 0.8f, Noise(x / 3, y * 1.5f, 77));
        Rgb water = Mix(Rgb{0.28f, 0.48f, 0.85f}, Rgb{1.0f, 0.78f, 0.45f}, shimmer);
        colour = Mix(colour, water, Clamp01(half - std::fabs(x - centre)));
    }
    // A few trees on the nearest hill.
    for (int i = 0; i < 9; ++i) {
        float tx = 12 + i * 23 + (Hash(i, 0, 5) % 12), base = 150 + (Hash(i, 1, 5) % 12);
        float height = 22 + (Hash(i, 2, 5) % 14);
        float top = base - height, width = (y - top) * 0.32f;
        if (y > top && y < base && std::fabs(x - tx) < width)
            colour = Mix(Rgb{0.05f, 0.22f, 0.08f}, Rgb{0.10f, 0.35f, 0.12f}, (x - tx + width) / (2 * width + 0.01f));
        if (y >= base && y < base + 5 && std::fabs(x - tx) < 1.5f) colour = {0.25f, 0.15f, 0.08f};
    }
    return colour;
}

// Level 2: a city at dusk, the moon rising on the left while the sun sets on the right, the towers
// lit by both, all of it mirrored in the harbour.
constexpr float cityHorizon = 128;

Rgb CitySky(float x, float y) {
    float t = Clamp01(y / cityHorizon), across = Clamp01(x / 200);
    Rgb top = Mix(Rgb{0.08f, 0.12f, 0.40f}, Rgb{0.30f, 0.10f, 0.40f}, across);
    Rgb middle = Mix(Rgb{0.35f, 0.30f, 0.65f}, Rgb{0.85f, 0.35f, 0.45f}, across);
    Rgb low = Mix(Rgb{0.62f, 0.58f, 0.85f}, Rgb{1.0f, 0.68f, 0.28f}, Smooth(0.1f, 1, across));
    Rgb colour = t < 0.5f ? Mix(top, middle, Smooth(0, 0.5f, t)) : Mix(middle, low, Smooth(0.5f, 1, t));
    colour = Add(colour, Scale(Rgb{1.0f, 0.55f, 0.25f}, 0.5f * std::exp(-std::hypot(x - 205, y - 128) / 45)));
    float moon = std::hypot(x - 78, y - 30);
    colour = Add(colour, Scale(Rgb{0.5f, 0.55f, 0.7f}, 0.6f * std::exp(-moon / 24)));
    float crater = Fbm(x / 4, y / 4, 9, 3);
    if (moon < 13) colour = Mix(colour, Scale(Rgb{0.98f, 0.95f, 0.85f}, 0.75f + 0.35f * crater), Clamp01(13 - moon));
    std::uint32_t star = Hash(static_cast<int>(x), static_cast<int>(y), 3);
    if (star % 83 == 0) colour = Add(colour, Scale(Rgb{0.8f, 0.8f, 1}, (1 - t) * (0.3f + (star >> 24) / 400.0f)));
    // Long clouds, grey-blue on the moon's side and lit pink to gold on the sun's.
    float band = Smooth(0.55f, 0.75f, Fbm(x / 45 + y / 30, y / 7, 17, 4));
    Rgb cloud = Mix(Rgb{0.45f, 0.45f, 0.70f}, Rgb{1.0f, 0.62f, 0.45f}, across);
    return Mix(colour, cloud, 0.55f * band * (0.3f + 0.7f * t));
}

// A window's light, or nothing: how many are lit and in what colour is each building's own.
bool CityWindow(float local, float fromRoof, float inset, std::uint32_t h, int column, int row, Rgb& light) {
    int size = 2 + (h >> 20) % 2;
    int wx = static_cast<int>(local - inset) / (size + 1), wy = static_cast<int>(fromRoof - 3) / (size + 2);
    bool window = static_cast<int>(local - inset) % (size + 1) != size &&
                  static_cast<int>(fromRoof - 3) % (size + 2) < size && fromRoof > 3;
    std::uint32_t lit = 1 + (h >> 24) % 4;  // of five
    if (!window || Hash(wx + column * 16, wy, 31 + row) % 5 >= lit) return false;
    Rgb warm{1.0f, 0.82f, 0.4f}, cool{0.6f, 0.9f, 1.0f};
    light = (h >> 28) % 3 == 0 ? Mix(cool, warm, (Hash(wx, wy, column) & 3) / 8.0f)
                               : Mix(warm, cool, (Hash(wx, wy, column) & 3) / 8.0f);
    return true;
}

Rgb CityTowers(float x, float y, Rgb behind) {
    Rgb colour = behind;
    float across = Clamp01(x / 200);
    for (int row = 0; row < 2; ++row) {
        float step = row ? 16 : 23, shift = row ? 0 : 7;
        int column = static_cast<int>(std::floor((x + shift) / step));
        std::uint32_t h = Hash(column, row, 23);
        float height = row ? 18 + h % 40 : 36 + h % 52;
        if (row == 0 && column == 5) height = 108;  // the tall tower with its spire
        if (row == 0 && column == 7) height = 110;
        float local = x + shift - column * step, inset = 1 + (h >> 8) % 3;
        float roof = cityHorizon - height;
        if (row == 0 && column == 5 && std::fabs(local - step / 2) < 1 && y > roof - 16 && y <= roof)
            colour = {0.25f, 0.22f, 0.3f};
        if (row == 0 && column == 5 && std::hypot(local - step / 2, y - (roof - 17)) < 2)
            colour = {1.0f, 0.25f, 0.2f};
        if (y <= roof || local < inset || local > step - 1) continue;
        // Each building of its own stone or glass, warmer towards the sunset.
        static const Rgb materials[6] = {{0.25f, 0.35f, 0.58f}, {0.78f, 0.64f, 0.62f},
                                         {0.38f, 0.16f, 0.14f}, {0.16f, 0.44f, 0.42f},
                                         {0.62f, 0.38f, 0.22f}, {0.10f, 0.09f, 0.15f}};
        Rgb wall = Mix(materials[(h >> 12) % 6], Rgb{0.9f, 0.45f, 0.25f}, 0.3f * across);
        wall = Scale(wall, (row ? 0.6f : 0.9f) * (0.8f + 0.3f * ((h >> 16) & 255) / 255.0f));
        wall = Scale(wall, 0.7f + 0.5f * local / step);  // lit from the sunset side
        Rgb light;
        if (CityWindow(local, y - roof, inset, h, column, row, light)) wall = light;
        // Neon signs across two of the front buildings.
        if (row == 0 && (column == 1 || column == 6) && std::fabs(y - (roof + 12)) < 2.5f)
            wall = column == 1 ? Rgb{1.0f, 0.25f, 0.65f} : Rgb{0.3f, 1.0f, 0.55f};
        colour = wall;
    }
    return colour;
}

Rgb City(float x, float y) {
    if (y < cityHorizon) return CityTowers(x, y, CitySky(x, y));
    // The harbour: the scene upside down, broken up by ripples, with the moon's path on it on the
    // left, the sunset's on the right, and a ferry with its lights on between them.
    float depth = y - cityHorizon;
    float ry = cityHorizon - depth * 1.1f - 1 + 1.5f * std::sin(depth * 1.3f + x * 0.07f);
    float rx = x + 2 * std::sin(depth * 0.8f);
    Rgb sky = CitySky(rx, std::max(0.0f, ry)), mirrored = Mix(sky, CityTowers(rx, ry, sky), 0.6f);
    Rgb water = Mix(Rgb{0.55f * mirrored.r, 0.65f * mirrored.g, 0.9f * mirrored.b}, Rgb{0.08f, 0.16f, 0.48f},
                    0.25f + 0.25f * Clamp01(depth / 40));
    float ripple = 0.5f + 0.5f * std::sin(depth * 2.1f + x * 0.3f);
    water = Add(water, Scale(Rgb{0.8f, 0.8f, 0.72f}, 0.9f * ripple * std::exp(-std::fabs(x - 78) / 12)));
    water = Add(water, Scale(Rgb{1.0f, 0.5f, 0.2f}, 0.7f * ripple * std::exp(-std::fabs(x - 190) / 40)));
    // The ferry: a dark hull, a white cabin with a row of lit windows.
    if (x > 108 && x < 152 && y > 145 && y < 152 - 0.015f * (x - 130) * (x - 130)) water = {0.06f, 0.05f, 0.08f};
    if (x > 116 && x < 142 && y > 139 && y <= 145) {
        water = {0.85f, 0.86f, 0.9f};
        if (static_cast<int>(x) % 3 == 0 && y > 140 && y < 143) water = {1.0f, 0.85f, 0.4f};
    }
    return water;
}

// Level 3: a ringed planet and its moon before a nebula that glows blue at the top left, red at the
// top right, green below and gold at the bottom right, with a spiral galaxy far off.
Rgb Nebula(float x, float y) {
    float across = Clamp01(x / 200), down = Clamp01(y / 160);
    Rgb tint = Mix(Mix(Rgb{0.12f, 0.30f, 0.80f}, Rgb{0.80f, 0.15f, 0.45f}, across),
                   Mix(Rgb{0.10f, 0.55f, 0.45f}, Rgb{0.85f, 0.55f, 0.15f}, across), down);
    float n = Fbm(x / 45, y / 45, 51, 5), m = Fbm(x / 20 + 3, y / 20, 52, 4);
    float glow = 0.3f + 0.5f * Smooth(0.35f, 0.8f, n) + 0.25f * Smooth(0.45f, 0.85f, m);
    Rgb colour = Add(Scale(tint, glow), Rgb{0.02f, 0.02f, 0.05f});
    std::uint32_t star = Hash(static_cast<int>(x), static_cast<int>(y), 53);
    if (star % 61 == 0) colour = Add(colour, Scale(Rgb{1, 1, 0.9f}, 0.25f + (star >> 24) / 300.0f));
    // The galaxy: a tilted disc with two arms round a bright core.
    float gx = (x - 136) * 0.9f + (y - 148) * 0.45f, gy = ((y - 148) * 0.9f - (x - 136) * 0.45f) / 0.5f;
    float gr = std::hypot(gx, gy) + 0.01f, arm = std::sin(2 * std::atan2(gy, gx) - gr * 0.35f);
    float disc = std::exp(-gr / 9) * (0.6f + 0.4f * arm) + 1.5f * std::exp(-gr / 2.5f);
    colour = Add(colour, Scale(Rgb{0.95f, 0.9f, 1.0f}, Clamp01(disc)));
    // A bright blue star with its four spikes.
    float sx = std::fabs(x - 78), sy = std::fabs(y - 15);
    float spikes = std::exp(-std::hypot(sx, sy) / 2) + std::exp(-sx / 14 - sy * 1.2f) + std::exp(-sy / 14 - sx * 1.2f);
    return Add(colour, Scale(Rgb{0.6f, 0.8f, 1.0f}, Clamp01(spikes)));
}

Rgb Planet(float x, float y) {
    Rgb colour = Nebula(x, y);
    float cx = 112, cy = 88, r = 52;
    float tilt = 0.32f, ringIn = 66, ringOut = 96;
    float rx = x - cx, ry = (y - cy + (x - cx) * 0.28f) / tilt;
    float ringD = std::hypot(rx, ry);
    bool ringFront = ry > 0;
    auto ring = [&](Rgb under) {
        if (ringD < ringIn || ringD > ringOut) return under;
        float band = 0.6f + 0.4f * std::sin(ringD * 0.9f) * std::sin(ringD * 0.23f);
        Rgb ringColour = Scale(Mix(Rgb{0.85f, 0.75f, 0.55f}, Rgb{0.6f, 0.45f, 0.35f}, (ringD - ringIn) / 30), band);
        return Mix(under, ringColour, 0.85f);
    };
    if (!ringFront) colour = ring(colour);
    float d = std::hypot(x - cx, y - cy);
    if (d < r + 1) {
        float nz = std::sqrt(std::max(0.0f, 1 - (d / r) * (d / r)));
        float lit = Clamp01(((x - cx) * -0.6f + (y - cy) * -0.5f) / r + nz * 0.62f);
        float lat = (y - cy + (x - cx) * 0.28f) / r;
        float bands = std::sin(lat * 11 + 2 * Fbm(x / 14, y / 5, 54, 3)) * 0.5f + 0.5f;
        Rgb surface = Mix(Rgb{0.75f, 0.45f, 0.25f}, Rgb{0.95f, 0.85f, 0.6f}, bands);
        float storm = std::hypot(x - (cx + 18), (y - (cy + 14)) * 1.8f);
        surface = Mix(surface, Rgb{0.75f, 0.25f, 0.15f}, Clamp01(7 - storm) * 0.8f);
        // The ring's shadow falls across the globe.
        float sy = (y + 7 - cy + (x + 5 - cx) * 0.28f) / tilt, sd = std::hypot(x + 5 - cx, sy);
        float shadow = (sd > ringIn && sd < ringOut && sy > 0) ? 0.45f : 1.0f;
        colour = Mix(colour, Scale(surface, (0.06f + 0.94f * lit) * shadow), Clamp01(r - d + 0.5f));
    }
    if (ringFront) colour = ring(colour);
    float moon = std::hypot(x - 26, y - 22);
    if (moon < 14) {
        float lit = Clamp01(((x - 26) * -0.6f + (y - 22) * -0.5f) / 14 + 0.9f);
        Rgb rock = Scale(Rgb{0.72f, 0.74f, 0.80f}, 0.7f + 0.5f * Fbm(x / 3, y / 3, 55, 3));
        colour = Mix(colour, Scale(rock, 0.05f + lit), Clamp01(14 - moon));
    }
    return colour;
}

// Level 4: a rose window of stained glass, a ring of leaded panes around a round centre.
Rgb Glass(float x, float y) {
    float cx = 100, cy = 80;
    float dx = x - cx, dy = y - cy;
    float r = std::hypot(dx, dy), angle = std::atan2(dy, dx) / (2 * pi) + 0.5f;
    // Panes: a Voronoi pattern of jittered seeds on a grid.
    float best = 1e9f, second = 1e9f;
    int bestCell = 0;
    for (int gy = -1; gy <= 1; ++gy) {
        for (int gx = -1; gx <= 1; ++gx) {
            int cellX = static_cast<int>(std::floor(x / 24)) + gx, cellY = static_cast<int>(std::floor(y / 24)) + gy;
            std::uint32_t h = Hash(cellX, cellY, 61);
            float sx = (cellX + 0.15f + 0.7f * (h & 255) / 255.0f) * 24;
            float sy = (cellY + 0.15f + 0.7f * ((h >> 8) & 255) / 255.0f) * 24;
            float d = std::hypot(x - sx, y - sy);
            if (d < best) {
                second = best;
                best = d;
                bestCell = cellX * 131 + cellY;
            } else if (d < second) {
                second = d;
            }
        }
    }
    std::uint32_t h = Hash(bestCell, 0, 62);
    float hue = angle + 0.08f * ((h & 255) / 255.0f) + r / 400;
    Rgb pane = Hsv(hue, 0.75f, 0.55f + 0.35f * ((h >> 8) & 255) / 255.0f);
    pane = Scale(pane, 0.75f + 0.45f * Fbm(x / 5, y / 5, 63, 3) - 0.15f * Clamp01(best / 20));
    float lead = 1 - Smooth(0.8f, 2.0f, second - best);
    // The round centre with its petals, and the frame's rings.
    float petals = std::cos(angle * 2 * pi * 8);
    if (r < 26 + 6 * petals) pane = Hsv(0.13f + r / 200, 0.7f, 0.95f - r / 60);
    lead = std::max(lead, 1 - Smooth(0.6f, 1.8f, std::fabs(r - (26 + 6 * petals))));
    lead = std::max(lead, 1 - Smooth(1.0f, 2.4f, std::fabs(r - 72)));
    lead = std::max(lead, 1 - Smooth(1.0f, 2.4f, std::fabs(r - 104)));
    if (r > 72 && r < 104) pane = Scale(Hsv(angle * 3 + 0.6f, 0.65f, 0.9f), 0.6f + 0.4f * std::fabs(std::sin(angle * pi * 24)));
    if (r >= 104) pane = Scale(pane, 0.55f);
    return Mix(pane, Rgb{0.06f, 0.05f, 0.05f}, lead);
}

// Level 5: the Mandelbrot set's seahorse valley, round one of its spirals.
struct Escape {
    float count;     // smooth escape count, -1 inside the set
    float distance;  // estimated distance to the set
};

Escape Orbit(std::complex<double> c, int limit) {
    std::complex<double> z = 0, dz = 0;
    int i = 0;
    for (; i < limit && std::norm(z) < 1e8; ++i) {
        dz = 2.0 * z * dz + 1.0;
        z = z * z + c;
    }
    if (i == limit) {
        // Points that never escaped: inside the main cardioid or the disc to its left, or so close
        // to the set's edge that they count as on it.
        double px = c.real() - 0.25, q = px * px + c.imag() * c.imag();
        bool inside = q * (q + px) <= 0.25 * c.imag() * c.imag() || std::norm(c + 1.0) <= 0.0625;
        return {inside ? -1.0f : static_cast<float>(limit), 0};
    }
    double r = std::abs(z);
    return {static_cast<float>(i + 1 - std::log2(std::log2(r))), static_cast<float>(r * std::log(r) / std::abs(dz))};
}

// One sample of the valley: a glow along the set's lace, bands of escape count in the dark between,
// the colours running from blue at the top left to red and lilac at the bottom right.
Rgb MandelbrotSample(float x, float y) {
    constexpr double scale = 0.00002;  // per pixel
    Escape e = Orbit({-0.7436439 + (x - 100) * scale, 0.1318259 + (y - 80) * scale}, 2000);
    float tint = (x + y) / 360;
    if (e.count < 0) return Hsv(0.62f + 0.3f * tint, 0.7f, 0.12f);
    float near = Clamp01(1 - std::log2(1 + e.distance / static_cast<float>(scale)) / 2.5f);
    float bands = 0.5f + 0.5f * std::cos(e.count * 1.2f);
    Rgb base = Hsv(0.55f + 0.4f * tint + 0.05f * bands, 0.75f, 0.15f + 0.5f * bands);
    return Mix(base, Hsv(0.15f - 0.3f * tint, 0.45f, 1.0f), near);
}

Rgb Mandelbrot(float x, float y) { return Supersampled(MandelbrotSample, x, y); }

// Level 6: a Julia set, its twofold symmetry broken by a tint that runs across the picture: the
// set's edge glows, the count of steps to escape lies in bands around it.
Rgb JuliaSample(float x, float y) {
    constexpr double scale = 1 / 112.0;  // per pixel
    std::complex<double> c(-0.79, 0.15), z((x - 100) * scale, (y - 82) * scale), dz = 1;
    int i = 0;
    for (; i < 400 && std::norm(z) < 1e8; ++i) {
        dz = 2.0 * z * dz;
        z = z * z + c;
    }
    float tint = (x + 0.8f * y) / 260;
    if (i == 400) return Hsv(0.08f + tint, 0.6f, 1.0f);  // on the edge, as far as can be told
    double r = std::abs(z);
    float count = static_cast<float>(i + 1 - std::log2(std::log2(r)));
    float distance = static_cast<float>(r * std::log(r) / std::abs(dz) / scale);  // in pixels
    float near = Clamp01(1 - std::log2(1 + distance) / 3);
    float bands = 0.5f + 0.5f * std::cos(count * 0.9f);
    Rgb base = Hsv(0.72f + tint + 0.04f * bands, 0.8f, 0.1f + 0.2f * tint + 0.18f * bands);
    return Mix(base, Hsv(0.08f + tint, 0.6f, 1.0f), near);
}

Rgb Julia(float x, float y) { return Supersampled(JuliaSample, x, y); }

// Level 7: a slab of polished marble in four colours. Great veins sweep across it, each of its
// own colour, over fine veins folded by turbulence; the light falls on it from above.
struct Vein {
    float angle, offset, sway, width;  // its line across the slab, how far it wanders, how broad
    Rgb colour;
    std::uint32_t seed;
};

// 1 on the vein's crisp core, a faint halo beside it, 0 away from it.
float VeinStrength(const Vein& vein, float x, float y) {
    float c = std::cos(vein.angle), s = std::sin(vein.angle);
    float along = x * c + y * s, across = -x * s + y * c - vein.offset;
    across -= vein.sway * (Fbm(along / 70, 0.5f, vein.seed, 4) - 0.5f) * 2 + 5 * std::sin(along / 29);
    across = std::fabs(across + 2 * (Noise(along / 6, 1.5f, vein.seed + 2) - 0.5f));
    float width = vein.width * (0.3f + 1.2f * Fbm(along / 35, 3.5f, vein.seed + 1, 3));
    return std::max(Smooth(width, 0.6f * width, across), 0.3f * std::exp(-across / (2 * width)));
}

// The stone's colour turns from rose through honey and sage to slate from left to right, with soft,
// wandering borders; the light falls from above, so it darkens downwards.
Rgb MarbleStone(float x, float y) {
    float wander = 16 * (Fbm(x / 50, y / 50, 76, 3) - 0.5f);
    float hue = (20 + 1.45f * (x + wander - 25) + 0.3f * y) * pi / 180;
    float cloud = Fbm(x / 30 + 4, y / 30, 75, 4), grain = Fbm(x / 9, y / 9, 74, 3);
    float lightness = 94 - 0.38f * y + 10 * (cloud - 0.5f) + 5 * (grain - 0.5f);
    return FromLab(lightness, 27 * std::cos(hue), 27 * std::sin(hue));
}

Rgb Marble(float x, float y) {
    static const Vein veins[4] = {
        {0.55f, -5, 26, 6, {0.08f, 0.14f, 0.12f}, 711},    // dark green, top left to lower right
        {-0.35f, 120, 20, 3.5f, {0.78f, 0.56f, 0.18f}, 712},  // gold, rising to the right
        {2.2f, -132, 24, 4, {0.98f, 0.97f, 0.94f}, 713},      // white quartz, falling to the left
        {0.15f, 128, 16, 2.5f, {0.16f, 0.10f, 0.12f}, 714},   // a thin dark one, low down
    };
    Rgb stone = MarbleStone(x, y);
    float wx = x / 60 + 1.8f * Fbm(x / 55, y / 55, 71, 5);
    float wy = y / 60 + 1.8f * Fbm(x / 55 + 9, y / 55 + 4, 72, 5);
    float fine = std::sin((wx * 2.4f + wy * 1.6f) * pi + 3 * Fbm(wx * 1.5f, wy * 1.5f, 73, 4));
    float patches = Smooth(0.4f, 0.65f, Fbm(x / 45, y / 45, 77, 3));
    Rgb colour = Mix(stone, Scale(stone, 0.4f), 0.7f * patches * std::pow(1 - std::fabs(fine), 8.0f));
    for (const Vein& big : veins) colour = Mix(colour, big.colour, 0.92f * VeinStrength(big, x, y));
    return colour;
}

// Level 8: a spiral that winds out of a point off the centre, bands of colour turning with it.
Rgb Spiral(float x, float y) {
    float dx = x - 86, dy = y - 74;
    float r = std::hypot(dx, dy) + 0.5f, angle = std::atan2(dy, dx);
    float arms = std::sin(5 * angle + 4.2f * std::log(r));
    float rings = std::sin(r * 0.35f);
    float hue = angle / (2 * pi) + r / 220;
    Rgb a = Hsv(hue, 0.8f, 0.95f), b = Hsv(hue + 0.5f, 0.7f, 0.35f);
    Rgb colour = Mix(b, a, Smooth(-0.3f, 0.3f, arms));
    colour = Scale(colour, 0.75f + 0.25f * rings);
    return Mix(Rgb{1, 1, 1}, colour, Clamp01(r / 6));
}

const Painter painters[8] = {Sunrise, City, Planet, Glass, Mandelbrot, Julia, Marble, Spiral};

}  // namespace

Picture LevelPicture(int level) {
    Canvas canvas = NewCanvas(320, 200);
    Painter paint = painters[level - 1];
    // Every pixel depends on its position alone, so bands of rows are painted side by side.
    std::vector<std::thread> bands;
    for (int band = 0; band < 4; ++band)
        bands.emplace_back([&canvas, paint, band] {
            for (int y = band; y < 200; y += 4)
                for (int x = 0; x < 320; ++x) At(canvas, x, y) = paint(x + 0.5f, y + 0.5f);
        });
    for (std::thread& band : bands) band.join();
    return Quantise(canvas);
}

}  // namespace datagen
