#include "weatherrender/WeatherShaderSource.h"

#include <algorithm>

namespace tallix::WeatherShaderSource {

namespace {
const char* body();
} // namespace

const char* vertex() {
    return R"(#version 330 core
void main() {
    // One triangle over the whole target: (-1,-1), (3,-1), (-1,3).
    vec2 position = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
}

QByteArray discFragment() {
    QByteArray text("#version 330 core\nconst int SLOT = 0;\n#define STAGE 3\n");
    text += body();
    return text;
}

QByteArray fragment(int slot, WeatherShaderStage stage) {
    QByteArray text("#version 330 core\n");
    // The slot and the side of the horizon are constants of each program, so the compiler drops
    // every other weather's branches: a software rasteriser runs both sides of a branch on a
    // uniform.
    text += "const int SLOT = " + QByteArray::number(std::clamp(slot, 0, 7)) + ";\n";
    text += "#define STAGE " + QByteArray::number(int(stage)) + "\n";
    text += body();
    return text;
}

namespace {

const char* body() {
    return R"(layout(std140) uniform WeatherUniforms {
    vec2 resolution;
    float time;
    uint weather;
    float dark;
    float compact;
    float allowsLightning;
    uint nextWeather;
    vec4 sea;
    vec4 transition;
    vec4 weatherWeightsLow;
    vec4 weatherWeightsHigh;
    vec4 resourceOcean;
} U;

// Plain arrays: a std140 float[65] would take 16 bytes a sample.
uniform vec4 layerVectors[16];
uniform float surfaceSamples[65];
uniform float slotWeight;
// The sky program also fills the reflection picture (skyPass 1): texel column i is the sky at
// x = skyGrid.x + i * skyGrid.y, texel row j at skyY = j * skyGrid.z (0 the top of the sky, 1
// the horizon).
uniform float skyPass;
uniform vec4 skyGrid;
// The sea reads its reflection from that picture, the weighted sum of every slot's sky: x maps
// to s = x * skyLookup.x + skyLookup.y, skyY to t = skyY * skyLookup.z + skyLookup.w. Divided by
// the weights' sum, every slot adds its share of one blended sky, which sums to each slot
// reflecting its own.
uniform sampler2D skyPicture;
uniform vec4 skyLookup;
uniform float weightSum;
// 1 when the sun or moon is drawn apart at the delivered size: the scene leaves its disc out and
// writes in alpha how much of the sky at the disc shows through what is painted over it (every
// later step mixes towards its own colour or adds), times the disc's visibility. Summed over a
// fade's slots, that share is exact where the slots' discs would change the sky alike, and
// leans towards the slot whose disc shows most.
uniform float discApart;
// The disc pass: the area's left and top in delivered pixels, and the delivered size. It reads
// the shaded scene, alpha included, from scenePicture.
uniform vec4 discArea;
uniform sampler2D scenePicture;

out vec4 fragColor;

const float PI = 3.14159265358979;
float gAspect;
float gTime;
float gShows = 1.0;

float saturate1(float x) { return clamp(x, 0.0, 1.0); }

struct Palette {
    vec3 zenith; vec3 haze; vec3 cloudLight; vec3 cloudShade;
    float coverage; float softness; vec3 deep; vec3 shallow;
};

Palette cwPalette(int c) {
    if (c == 1) return Palette(vec3(0.43, 0.59, 0.69), vec3(0.77, 0.83, 0.83), vec3(0.92, 0.95, 0.94), vec3(0.49, 0.59, 0.65), 0.67, 0.18, vec3(0.13, 0.30, 0.38), vec3(0.30, 0.48, 0.53));
    if (c == 2) return Palette(vec3(0.22, 0.36, 0.47), vec3(0.53, 0.65, 0.69), vec3(0.67, 0.76, 0.79), vec3(0.26, 0.37, 0.46), 0.80, 0.21, vec3(0.07, 0.21, 0.30), vec3(0.23, 0.39, 0.45));
    if (c == 3) return Palette(vec3(0.105, 0.17, 0.25), vec3(0.36, 0.46, 0.53), vec3(0.49, 0.58, 0.64), vec3(0.13, 0.21, 0.30), 0.91, 0.24, vec3(0.045, 0.13, 0.21), vec3(0.16, 0.28, 0.35));
    if (c == 4) return Palette(vec3(0.49, 0.64, 0.76), vec3(0.82, 0.88, 0.91), vec3(0.95, 0.97, 0.99), vec3(0.58, 0.68, 0.78), 0.65, 0.24, vec3(0.16, 0.32, 0.43), vec3(0.39, 0.55, 0.63));
    if (c == 5) return Palette(vec3(0.025, 0.045, 0.105), vec3(0.16, 0.23, 0.34), vec3(0.35, 0.43, 0.55), vec3(0.065, 0.10, 0.18), 0.28, 0.18, vec3(0.025, 0.075, 0.15), vec3(0.08, 0.17, 0.28));
    if (c == 6) return Palette(vec3(0.17, 0.19, 0.28), vec3(0.43, 0.47, 0.56), vec3(0.61, 0.64, 0.73), vec3(0.21, 0.24, 0.34), 0.86, 0.22, vec3(0.075, 0.15, 0.25), vec3(0.26, 0.33, 0.45));
    if (c == 7) return Palette(vec3(0.075, 0.14, 0.17), vec3(0.31, 0.43, 0.46), vec3(0.45, 0.57, 0.59), vec3(0.10, 0.20, 0.24), 0.94, 0.29, vec3(0.035, 0.14, 0.18), vec3(0.18, 0.34, 0.37));
    return Palette(vec3(0.29, 0.61, 0.85), vec3(0.78, 0.89, 0.89), vec3(1.0, 0.98, 0.93), vec3(0.58, 0.71, 0.81), 0.29, 0.18, vec3(0.025, 0.29, 0.40), vec3(0.12, 0.47, 0.56));
}

float cwHash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 cwHash2(vec2 p) {
    return vec2(cwHash(p + vec2(11.7, 3.2)), cwHash(p + vec2(37.1, 19.4)));
}

float cwResourceSurface(float x) {
    int n = int(U.resourceOcean.y);
    if (n < 2) return 0.61;
    float position = saturate1(x) * float(n - 1);
    int first = min(int(floor(position)), n - 1);
    int next = min(first + 1, n - 1);
    return mix(surfaceSamples[first], surfaceSamples[next], position - float(first));
}

vec2 cruiseCloudHash(vec2 c) {
    return -1.0 + 2.0 * fract(sin(vec2(dot(c, vec2(127.1, 311.7)), dot(c, vec2(269.5, 183.3)))) * 43758.5453123);
}

float cruiseCloudNoise(vec2 p) {
    const float K1 = 0.366025404;
    const float K2 = 0.211324865;
    vec2 i = floor(p + (p.x + p.y) * K1);
    vec2 a = p - i + (i.x + i.y) * K2;
    float m = step(a.y, a.x);
    vec2 o = vec2(m, 1.0 - m);
    vec2 b = a - o + K2;
    vec2 c = a - 1.0 + 2.0 * K2;
    vec3 h = max(0.5 - vec3(dot(a, a), dot(b, b), dot(c, c)), 0.0);
    vec3 n = h * h * h * h * vec3(dot(a, cruiseCloudHash(i)), dot(b, cruiseCloudHash(i + o)), dot(c, cruiseCloudHash(i + 1.0)));
    return dot(n, vec3(70.0));
}

vec2 cruiseCloudOctave(vec2 p) {
    return vec2(1.6 * p.x - 1.2 * p.y, 1.2 * p.x + 1.6 * p.y);
}

float cruiseCloudFBM(vec2 p, int octaves, float amplitude, float decay) {
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (i >= octaves) break;
        sum += cruiseCloudNoise(p) * amplitude;
        p = cruiseCloudOctave(p);
        amplitude *= decay;
    }
    return sum;
}

vec3 cruiseClouds(vec2 p0, float clock, vec3 sky, vec3 lightColour, vec3 shade, float coverage, float softness, float compactFlag, out float share) {
    share = 0.0;
    if (p0.y < 0.0 || p0.y >= 1.0) return sky;
    bool small = compactFlag > 0.5;
    float drift = clock * 0.03;
    vec2 p = p0 * vec2(1.8, 1.7);
    float warp = cruiseCloudFBM(p * 0.5, small ? 2 : 3, 0.1, 0.4);
    vec2 shapePoint = p - warp + drift;
    float ridge = 0.0;
    float signedSum = 0.0;
    float ridgeWeight = 0.8;
    float shapeWeight = 0.7;
    int octaves = small ? 3 : 4;
    for (int i = 0; i < 4; ++i) {
        if (i >= octaves) break;
        float n = cruiseCloudNoise(shapePoint);
        ridge += abs(ridgeWeight * n);
        signedSum += shapeWeight * n;
        shapePoint = cruiseCloudOctave(shapePoint) + drift;
        ridgeWeight *= 0.7;
        shapeWeight *= 0.6;
    }
    float shape = signedSum * (ridge + signedSum);
    float detail = cruiseCloudFBM(2.0 * p - warp + 2.0 * drift, small ? 1 : 3, 0.4, 0.6);
    float cover = clamp(coverage, 0.0, 1.0);
    float edge = mix(0.035, 0.14, clamp(softness, 0.0, 1.0));
    float density = cover + 8.0 * shape * ridge + 0.3 * detail;
    float cloud = smoothstep(0.30 - edge, 0.70 + edge, density);
    float light = clamp(0.76 + 0.55 * detail - 0.22 * ridge - 0.12 * cover + 0.08 * (1.0 - cloud), 0.0, 1.0);
    vec3 lit = mix(shade, lightColour, light);
    float horizonFade = 1.0 - smoothstep(0.80, 1.0, p0.y);
    share = clamp(cloud * horizonFade, 0.0, 1.0);
    return mix(sky, lit, share);
}

float cwLightningEnvelope(int c) {
    if (c != 6 || U.allowsLightning < 0.5) return 0.0;
    float local = mod(max(0.0, gTime), 15.5);
    return smoothstep(1.80, 1.88, local) * (1.0 - smoothstep(2.00, 2.42, local));
}

vec2 cwLightningPoint(int i, float cycle, float horizon) {
    float progress = float(i) / 8.0;
    float origin = 0.60 + cwHash(vec2(cycle, 8.1)) * 0.18;
    float kink = (cwHash(vec2(float(i) + 3.8, cycle + 5.2)) - 0.5) * sin(progress * PI);
    return vec2((origin + 0.035 * progress + 0.10 * kink) * gAspect, horizon * (0.10 + 0.80 * progress));
}

float cwSegmentDistance(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 0.000001), 0.0, 1.0);
    return length(p - (a + ab * t));
}

float cwLightningDistance(vec2 p, float cycle, float horizon) {
    float d = 1e6;
    vec2 previous = cwLightningPoint(0, cycle, horizon);
    for (int i = 1; i <= 8; ++i) {
        vec2 point = cwLightningPoint(i, cycle, horizon);
        d = min(d, cwSegmentDistance(p, previous, point));
        previous = point;
    }
    for (int k = 0; k < 3; ++k) {
        float side = k == 1 ? -1.0 : 1.0;
        vec2 start = cwLightningPoint(3 + k, cycle, horizon);
        vec2 bend = start + vec2(side * (0.022 + 0.009 * float(k)) * gAspect, horizon * 0.095);
        vec2 end = bend + vec2(side * 0.025 * gAspect, horizon * 0.065);
        d = min(d, min(cwSegmentDistance(p, start, bend), cwSegmentDistance(p, bend, end)));
    }
    return d;
}

float cwBodyDistance(vec2 uv, float horizon) {
    return length(vec2((uv.x - 0.77) * gAspect, uv.y - horizon * 0.30));
}

float cwBodyVisibility(int c) {
    return (c == 0 || c == 5) ? 1.0 : (c == 1 ? 0.21 : 0.035);
}

vec3 cwBodyColour(int c) {
    return c == 5 ? vec3(0.79, 0.88, 0.98) : vec3(1.0, 0.88, 0.62);
}

vec3 cwBodyGlow(vec3 sky, vec2 uv, float horizon, int c) {
    bool night = c == 5;
    float d = cwBodyDistance(uv, horizon);
    float glow = night ? exp(-d * 17.0) : exp(-d * 10.0);
    return sky + cwBodyColour(c) * glow * cwBodyVisibility(c) * (night ? 0.11 : 0.23);
}

vec3 cwBodyDisc(vec3 sky, vec2 uv, float horizon, int c) {
    float radius = c == 5 ? 0.022 : 0.027;
    float disc = 1.0 - smoothstep(0.94 * radius, 1.05 * radius, cwBodyDistance(uv, horizon));
    return mix(sky, cwBodyColour(c), disc * cwBodyVisibility(c) * 0.94);
}

vec3 cwSunOrMoon(vec3 sky, vec2 uv, float horizon, int c) {
    return cwBodyDisc(cwBodyGlow(sky, uv, horizon, c), uv, horizon, c);
}

vec3 cwSkyGradient(float skyY, int c) {
    Palette pal = cwPalette(c);
    float dim = U.dark * (c == 5 ? 0.08 : 0.42);
    return mix(pal.zenith * (1.0 - dim), pal.haze * (1.0 - 0.65 * dim), pow(skyY, 1.55));
}

// How much a thunder flash lights the sky at (x, skyY).
float cwFlashLight(float x, float skyY, float envelope) {
    float cycle = floor(max(0.0, gTime) / 15.5);
    float strikeX = 0.60 + cwHash(vec2(cycle, 8.1)) * 0.18;
    float dx = (x - strikeX) * 4.3;
    float dy = (skyY - 0.43) * 1.8;
    return envelope * exp(-dx * dx - dy * dy);
}

vec3 cwSky(vec2 uv, float horizon, int c) {
    float skyY = saturate1(uv.y / horizon);
    Palette pal = cwPalette(c);
    bool night = c == 5;
    float dim = U.dark * (night ? 0.08 : 0.42);
    vec3 cloudLight = pal.cloudLight * (1.0 - 0.65 * dim);
    vec3 cloudShade = pal.cloudShade * (1.0 - 0.5 * dim);
    vec3 sky = cwBodyGlow(cwSkyGradient(skyY, c), uv, horizon, c);
    // The picture the sea reflects keeps its disc.
    sky = mix(sky, cwBodyDisc(sky, uv, horizon, c), skyPass > 0.5 ? 1.0 : 1.0 - discApart);

    if (night) {
        vec2 s = vec2(uv.x * gAspect, uv.y) * 92.0;
        vec2 cell = floor(s);
        vec2 local = fract(s) - (0.18 + cwHash2(cell) * 0.64);
        float seed = cwHash(cell + 5.7);
        float star = seed >= 0.973 ? exp(-dot(local, local) * 480.0) : 0.0;
        star *= (0.62 + 0.38 * sin(gTime * 1.1 + seed * 101.0)) * (1.0 - smoothstep(0.55, 0.95, skyY));
        sky += vec3(0.72, 0.83, 1.0) * star * 0.78;
    }

    vec2 cloudPoint = vec2(uv.x * gAspect, skyY);
    float clock = gTime * (c == 3 ? 1.9 : (c == 6 ? 1.3 : 1.0));
    float coverage = pal.coverage;
    if (c == 7) {
        vec2 v = vec2(cloudPoint.x - gAspect * 0.64, (skyY + 0.28) * 0.68);
        float r = length(v);
        float a = atan(v.y, v.x);
        float spiral = 2.0 * a - 8.0 * r + 0.42 * gTime;
        float band = 0.5 + 0.5 * sin(spiral);
        cloudPoint.x += sin(spiral + 2.3 * r) * 0.27 + 0.035 * gTime;
        cloudPoint.y = clamp(skyY + cos(a + 3.2 * r - 0.17 * gTime) * 0.11, 0.0, 0.999);
        coverage = 0.78 + 0.20 * band;
        cloudLight *= 0.83 + 0.17 * band;
        clock *= 2.7;
    }

    float envelope = cwLightningEnvelope(c);
    float cycle = floor(max(0.0, gTime) / 15.5);
    if (envelope > 0.0) {
        float illumination = cwFlashLight(uv.x, skyY, envelope);
        cloudLight += vec3(0.18, 0.22, 0.31) * illumination;
        cloudShade += vec3(0.13, 0.17, 0.25) * illumination;
        sky += vec3(0.075, 0.11, 0.17) * illumination;
    }

    if (skyY < 1.0) {
        float cloudShare;
        vec3 cloudy = cruiseClouds(cloudPoint, clock, sky, cloudLight, cloudShade, coverage, pal.softness, U.compact, cloudShare);
        float share = c == 7 ? 1.0 - smoothstep(0.82, 1.0, skyY) : 1.0;
        sky = mix(sky, cloudy, share);
        gShows *= 1.0 - cloudShare * share;
    }

    if (envelope > 0.001 && skyY < 0.99) {
        float bolt = cwLightningDistance(vec2(uv.x * gAspect, uv.y), cycle, horizon);
        float pixel = 1.0 / max(1.0, U.resolution.y);
        float core = 1.0 - smoothstep(0.45 * pixel, 1.45 * pixel, bolt);
        float halo = exp(-150.0 * bolt);
        float emerging = smoothstep(0.11, 0.38, skyY);
        sky += vec3(0.25, 0.35, 0.53) * halo * envelope * emerging * 0.29;
        float lit = core * envelope * emerging * 0.88;
        sky = mix(sky, vec3(0.82, 0.90, 1.0), lit);
        gShows *= 1.0 - lit;
    }
    return sky;
}

vec3 cwWaveField(vec2 p, float clock, float roughness) {
    const vec2 directions[6] = vec2[6](vec2(0.91, 0.41), vec2(-0.69, 0.72), vec2(0.30, 0.95), vec2(0.98, -0.20), vec2(-0.87, -0.49), vec2(0.62, 0.78));
    const float frequencies[6] = float[6](0.65, 1.13, 2.05, 3.9, 7.4, 13.1);
    const float amplitudes[6] = float[6](0.53, 0.28, 0.145, 0.070, 0.028, 0.012);
    float footprint = length(fwidth(p));
    float height = 0.0;
    vec2 slope = vec2(0.0);
    for (int i = 0; i < 6; ++i) {
        float f = frequencies[i];
        float filterShare = 1.0 / (1.0 + footprint * f * 1.3);
        if (i == 5 && U.compact > 0.5) filterShare = 0.0;
        float amplitude = amplitudes[i] * filterShare * (0.18 + 1.5 * roughness);
        float phase = dot(p, directions[i]) * f - clock * (0.65 + 0.78 * sqrt(f)) + 0.46 * height;
        height += sin(phase) * amplitude;
        slope += directions[i] * cos(phase) * f * amplitude;
    }
    return vec3(height, slope);
}

vec3 cwResourcePigment(float depth) {
    int n = int(U.resourceOcean.x);
    vec3 pigment = layerVectors[0].rgb;
    float previous = 0.0;
    for (int i = 1; i < 16; ++i) {
        if (i >= n) break;
        float boundary = layerVectors[i - 1].w;
        float thickness = min(boundary - previous, layerVectors[i].w - boundary);
        float blend = max(0.00001, min(0.20 * thickness, 0.012));
        pigment = mix(pigment, layerVectors[i].rgb, smoothstep(boundary - blend, boundary + blend, depth));
        previous = boundary;
    }
    return pigment;
}

float cwRainImpacts(vec2 world, float t, float depth) {
    float sum = 0.0;
    for (int layer = 0; layer < 2; ++layer) {
        float L = float(layer);
        vec2 q = world * (0.67 + 0.37 * L) + 15.3 * L;
        vec2 cell = floor(q);
        vec2 centre = 0.23 + cwHash2(cell) * 0.54;
        float age = fract(t * (0.95 + 0.37 * L) + cwHash(cell + 9.3));
        float radius = 0.34 * age;
        float d = abs(length(fract(q) - centre) - radius);
        float aa = max(0.007, 0.8 * fwidth(d));
        float ring = 1.0 - smoothstep(aa, 2.1 * aa, d);
        sum += ring * (1.0 - age) * (1.0 - age) * smoothstep(0.07, 0.55, depth);
    }
    return sum;
}

// The sky on the horizon line (skyY 1), as cwSky paints it there: clouds and stars have faded
// out and no bolt is drawn, so their code is left out (a software rasteriser would run it for
// every sea pixel, though nothing of it shows).
vec3 cwHorizonSky(float x, float horizon, int c) {
    bool night = c == 5;
    float dim = U.dark * (night ? 0.08 : 0.42);
    vec3 sky = cwSunOrMoon(cwPalette(c).haze * (1.0 - 0.65 * dim), vec2(x, horizon), horizon, c);
    float envelope = cwLightningEnvelope(c);
    if (envelope > 0.0)
        sky += vec3(0.075, 0.11, 0.17) * cwFlashLight(x, 1.0, envelope);
    return sky;
}

vec3 cwSkyPicture(float x, float skyY) {
    vec2 at = vec2(x * skyLookup.x + skyLookup.y, skyY * skyLookup.z + skyLookup.w);
    return textureLod(skyPicture, at, 0.0).rgb / max(weightSum, 0.000001);
}

vec3 cwOcean(vec2 uv, float horizon, int c) {
    bool ocean = U.resourceOcean.x > 0.0;
    bool night = c == 5;
    float depth = saturate1((uv.y - horizon) / (1.0 - horizon));
    float perspective = 1.0 / (depth + 0.065);
    vec2 world = vec2((uv.x - 0.5) * gAspect * 2.6, 3.3) * perspective;
    vec3 field = cwWaveField(world, U.transition.y, U.sea.x);
    vec3 normal = normalize(vec3(-field.y * U.sea.z, 1.0, -field.z * U.sea.z));
    vec3 view = normalize(vec3((0.5 - uv.x) * gAspect * 1.1, 0.12 + 0.72 * depth, -1.2));
    vec3 reflected = reflect(-view, normal);
    vec3 reflectedSky = cwSkyPicture(0.5 + reflected.x * 0.62, 1.0 - saturate1(reflected.y * 1.45));
    Palette pal = cwPalette(c);
    vec3 base;
    if (ocean) {
        float weatherLight = (c == 3 || c == 7) ? 0.70 : (night ? 0.55 : 1.0);
        base = cwResourcePigment(depth) * mix(0.81, 0.53, pow(depth, 0.65)) * (1.0 - 0.30 * U.dark) * weatherLight;
    } else {
        base = mix(pal.shallow, pal.deep, pow(depth, 0.55)) * (1.0 - 0.25 * U.dark);
    }
    float fresnel = 0.025 + 0.975 * pow(1.0 - saturate1(dot(normal, view)), 5.0);
    float share = ocean ? 0.14 + 0.38 * fresnel : 0.12 + 0.78 * fresnel;
    vec3 water = mix(base, reflectedSky, share) * (0.87 + 0.13 * saturate1(normal.y));

    vec3 light = normalize(vec3(0.27 * gAspect * 1.1, 0.70, 1.2));
    vec3 halfway = normalize(light + view);
    float visibility = (c == 0 || night) ? 1.0 : (c == 1 ? 0.18 : 0.035);
    float glint = pow(saturate1(dot(normal, halfway)), mix(190.0, 85.0, U.sea.x));
    vec3 glintColour = night ? vec3(0.50, 0.67, 0.91) : vec3(1.0, 0.85, 0.56);
    water += glintColour * glint * visibility * (night ? 0.55 : 1.10);

    float crest = smoothstep(0.30, 0.95, field.x) * saturate1(abs(field.y + field.z) * 0.8);
    float foam = crest * U.sea.w * smoothstep(0.0, 0.18, depth);
    water = mix(water, vec3(0.65, 0.76, 0.78), saturate1(0.64 * foam));

    if (c == 7) {
        float wind = pow(0.5 + 0.5 * sin(0.64 * world.x + 1.15 * world.y - 5.0 * gTime), 5.0);
        float blown = saturate1(foam * (0.30 + 1.6 * wind));
        water = mix(water, vec3(0.70, 0.81, 0.81), 0.40 * blown);
        vec2 mist = vec2(uv.x * gAspect * 7.0 - 0.55 * gTime, 14.0 * depth + 0.8 * sin(5.0 * uv.x - 0.43 * gTime));
        float wisps = saturate1(0.9 * cruiseCloudNoise(mist) + 0.26);
        float e = (depth - 0.25) * 3.1;
        float spray = wisps * exp(-e * e);
        water = mix(water, vec3(0.51, 0.65, 0.67), 0.19 * spray);
    }
    if (c == 2 || c == 3 || c == 6 || c == 7)
        water += vec3(0.26, 0.40, 0.46) * cwRainImpacts(world, gTime, depth) * ((c == 3 || c == 7) ? 0.16 : 0.11);

    vec3 hazeColour = cwHorizonSky(uv.x, horizon, c);
    float hazeDepth = ocean ? 0.8 / max(1.0, U.resolution.y * (1.0 - horizon)) : 0.11;
    return mix(hazeColour, water, smoothstep(0.0, hazeDepth, depth));
}

float cwRain(vec2 uv, int c) {
    float storm = (c == 3 || c == 7) ? 1.0 : (c == 6 ? 0.65 : 0.0);
    float typhoon = c == 7 ? 1.0 : 0.0;
    float sum = 0.0;
    for (int layer = 0; layer < 3; ++layer) {
        float L = float(layer);
        float near = L / 2.0;
        float cells = mix(64.0, 21.0, near);
        float slant = mix(0.10, 0.31, storm) + 0.66 * typhoon;
        float curve = typhoon * (0.24 * sin(4.3 * uv.y - 0.8 * gTime + 1.7 * L) + 0.075 * sin(9.0 * uv.y + 0.4 * gTime));
        vec2 q = vec2(uv.x * gAspect + uv.y * slant + curve, uv.y) * vec2(cells, 0.55 * cells);
        float columnSpeed = 0.72 + 0.56 * cwHash(vec2(floor(q.x), L + 17.0));
        q.y -= gTime * mix(11.0, 20.0, near) * columnSpeed * (1.0 + 0.55 * storm + 0.45 * typhoon);
        vec2 cell = floor(q);
        vec2 seed = cwHash2(cell + 27.8 * L);
        vec2 local = fract(q) - vec2(0.16 + 0.68 * seed.x, 0.12 + 0.76 * seed.y);
        float aa = max(0.007, fwidth(q.x));
        float width = mix(0.013, 0.025, near) * (1.0 + 0.35 * typhoon);
        float streak = 1.0 - smoothstep(width, width + aa, abs(local.x));
        float len = mix(0.31, 0.68, near) * (0.65 + 0.65 * seed.y) * (1.0 + 0.25 * typhoon);
        streak *= (1.0 - smoothstep(0.34 * len, 0.55 * len, abs(local.y))) * (0.45 + 0.55 * saturate1(local.y / len + 0.5));
        if (seed.y <= mix(0.48, 0.82, storm) + 0.10 * typhoon)
            sum += streak * mix(0.12, 0.30, near);
    }
    return saturate1(sum);
}

float cwTyphoonSpray(vec2 uv, float horizon) {
    if (uv.y <= horizon) return 0.0;
    float depth = saturate1((uv.y - horizon) / (1.0 - horizon));
    float sum = 0.0;
    for (int layer = 0; layer < 2; ++layer) {
        float L = float(layer);
        float cells = 18.0 + 13.0 * L;
        vec2 q = vec2(uv.x * gAspect + 0.7 * depth, 0.75 * depth) * cells - vec2(gTime * (6.5 + 2.7 * L), 1.3 * gTime);
        vec2 seed = cwHash2(floor(q) + 21.5 * L);
        vec2 local = fract(q) - (0.2 + 0.6 * seed);
        local.y += 0.18 * local.x;
        vec2 stretched = local * vec2(0.65, 2.6);
        float droplet = exp(-dot(stretched, stretched) * 82.0);
        sum += droplet * (seed.y >= 0.72 ? 1.0 : 0.0) * (0.26 + 0.12 * L);
    }
    return saturate1(sum * smoothstep(0.015, 0.20, depth));
}

float cwSnow(vec2 uv) {
    float sum = 0.0;
    for (int layer = 0; layer < 3; ++layer) {
        float L = float(layer);
        float near = L / 2.0;
        float cells = mix(39.0, 13.0, near);
        vec2 q = vec2(uv.x * gAspect, uv.y) * cells;
        q.y -= gTime * mix(0.75, 1.9, near);
        q.x += sin(0.46 * gTime + 0.19 * q.y) * (0.13 + 0.30 * near) + 0.35 * sin(0.23 * gTime + 2.7 * L);
        vec2 seed = cwHash2(floor(q) + 41.3 * L);
        vec2 local = fract(q) - (0.2 + 0.6 * seed);
        float radius = mix(0.026, 0.082, near) * (0.65 + 0.8 * seed.x);
        vec2 shape = local * vec2(1.0, 0.92 - 0.12 * near);
        float softRadius = max(radius, 0.70 * fwidth(q.x));
        float flake = exp(-dot(shape, shape) / (softRadius * softRadius) * 2.0);
        if (seed.y >= mix(0.78, 0.64, near))
            sum += flake * mix(0.29, 0.67, near);
    }
    return saturate1(sum);
}

float cwHorizon(float x) {
    return U.resourceOcean.x > 0.0 ? cwResourceSurface(x) : (U.compact >= 0.5 ? 0.58 : 0.40);
}

vec3 cwWeatherOverlays(vec3 colour, vec2 uv, float horizon, int c) {
    if (c == 2 || c == 3 || c == 6 || c == 7) {
        float rain = cwRain(uv, c) * 0.66;
        colour = mix(colour, vec3(0.69, 0.80, 0.88), rain);
        gShows *= 1.0 - rain;
    }
    if (c == 7) {
        float spray = cwTyphoonSpray(uv, horizon);
        colour = mix(colour, vec3(0.77, 0.87, 0.88), spray);
        gShows *= 1.0 - spray;
    }
    if (c == 4) {
        float snow = cwSnow(uv);
        colour = mix(colour, vec3(0.96, 0.98, 1.0), snow);
        gShows *= 1.0 - snow;
    }
    return colour;
}

void main() {
    vec2 resolution = max(U.resolution, vec2(1.0));
    gAspect = resolution.x / max(1.0, resolution.y);
    gTime = U.time;
    // GL counts rows from the bottom; the scene's y runs down from the top.
    vec2 uv = vec2(gl_FragCoord.x / resolution.x, 1.0 - gl_FragCoord.y / resolution.y);
#if STAGE == 3
    // What the disc changes at each delivered pixel: mixed into the sky under it (its gradient
    // and glow, as the scene paints them) and seen through what the scene paints over it, which
    // the scene's alpha gives as one share for all slots. The area's first row is its top row.
    uv = (discArea.xy + gl_FragCoord.xy) / max(discArea.zw, vec2(1.0));
    float horizon = cwHorizon(uv.x);
    float skyY = saturate1(uv.y / horizon);
    vec3 change = vec3(0.0);
    float seen = 0.0;
    for (int c = 0; c < 8; ++c) {
        float weight = c < 4 ? U.weatherWeightsLow[c] : U.weatherWeightsHigh[c - 4];
        if (weight > 0.0) {
            vec3 under = cwBodyGlow(cwSkyGradient(skyY, c), uv, horizon, c);
            change += (cwBodyDisc(under, uv, horizon, c) - under) * weight;
            seen += cwBodyVisibility(c) * weight;
        }
    }
    float shows = textureLod(scenePicture, vec2(uv.x, 1.0 - uv.y), 0.0).a / max(seen, 0.000001);
    fragColor = vec4(change * min(shows, 1.0), 0.0);
#else
#if STAGE == 0
    bool toPicture = skyPass > 0.5;
    vec2 texel = gl_FragCoord.xy - 0.5;
    float x = skyGrid.x + texel.x * skyGrid.y;
    uv = toPicture ? vec2(x, texel.y * skyGrid.z * cwHorizon(x)) : uv;
    float horizon = cwHorizon(uv.x);
    vec3 colour = cwSky(uv, horizon, SLOT);
    if (!toPicture)
        colour = cwWeatherOverlays(colour, uv, horizon, SLOT);
#elif STAGE == 1
    float horizon = cwHorizon(uv.x);
    vec3 colour = cwWeatherOverlays(cwOcean(uv, horizon, SLOT), uv, horizon, SLOT);
#else
    float horizon = cwHorizon(uv.x);
    vec3 colour = uv.y < horizon ? cwSky(uv, horizon, SLOT) : cwOcean(uv, horizon, SLOT);
    colour = cwWeatherOverlays(colour, uv, horizon, SLOT);
#endif
    // The scene is added up in half floats, which keep what goes past white: each slot's share
    // is what an 8-bit picture of it would show. The sky picture keeps all of it for the sea to
    // reflect.
#if STAGE == 0
    if (!toPicture)
#endif
        colour = clamp(colour, 0.0, 1.0);
    // Drawn once per slot with a positive weight and summed by additive blending. Alpha is
    // read only while the disc is drawn apart.
    fragColor = vec4(colour, gShows * cwBodyVisibility(SLOT)) * slotWeight;
#endif
}
)";
}

} // namespace

const char* stretchVertex() {
    return R"(#version 330 core
noperspective out vec2 at;
void main() {
    // Two triangles over exactly the target.
    vec2 position = vec2((gl_VertexID & 1) == 1 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
    // Read back bottom row first: turned over, the picture's top row comes first.
    at = vec2(0.5 + 0.5 * position.x, 0.5 - 0.5 * position.y);
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
}

const char* stretchFragment() {
    // A filtered copy, opaque whatever the scene kept in alpha; no derivatives are needed for a
    // level of detail.
    return R"(#version 330 core
uniform sampler2D picture;
noperspective in vec2 at;
out vec4 fragColor;
void main() {
    fragColor = vec4(textureLod(picture, at, 0.0).rgb, 1.0);
}
)";
}

} // namespace tallix::WeatherShaderSource
