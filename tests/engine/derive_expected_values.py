#!/usr/bin/env python3
"""Derives the expected values that the engine tests pin, from the formulas
alone, in a second language: Python floats are IEEE doubles, and f32()
rounds a double to single precision the way a store into a float field does.

Run: python3 tests/engine/derive_expected_values.py
It prints the conversions that parameter_application_test.cpp pins, then
the default kick's voice fields and the bit patterns of a handful of its
samples, which default_kick_test.cpp holds as constants."""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return '0x%08X' % struct.unpack('<I', struct.pack('<f', x))[0]


PI = 3.141592654
C = 2 * PI / 2048
SINE = [int(math.sin(n * C) * 32767) for n in range(2048)]  # int() truncates toward zero


def fade_point(v):
    if v >= 129:
        return f32(0.95 ** (255 - v))
    if v >= 127:
        return 0.0
    return f32(-(0.95 ** (v + 1)))


def fade_shape(x):
    return 1 / (x - 1) + 1 / (x + 1)


def fix_up(start, end):
    """The fade fix-up: (fadeStart, fadeEnd, fadeEndTerm, fadeNorm)."""
    if end <= start:
        end = f32(start + 0.001)
    end_shape = fade_shape(end)
    return start, end, f32(-end_shape), f32(1 / (fade_shape(start) - end_shape))


for v in (0, 10, 100, 126, 127, 128, 129, 254):
    print('fadePoint(%d)' % v, fade_point(v), bits(fade_point(v)))
for name, start, end in (('after Setup', 0.0, 0.0), ('200/100', fade_point(200), fade_point(100)),
                         ('10 after 200/100', fade_point(10), fix_up(fade_point(200), fade_point(100))[1]),
                         ('254/254', fade_point(254), fade_point(254)), ('0/0', fade_point(0), fade_point(0)),
                         ('10/100', fade_point(10), fade_point(100))):
    print('fix-up', name, ' '.join(bits(x) for x in fix_up(start, end)))
for v in (0, 2, 40, 57, 127, 254):
    length = f32(((v + 2) * f32(1 / 129)) ** 3.0 * 10 * 44100)
    print('fadeLength(%d)' % v, length, bits(length))
for v in (1, 20, 17415, 65535):
    curve = f32(v * f32(-0.01 * 2 ** -18))
    print('sweepCurve(%d)' % v, curve, bits(curve))
for v in (1, 128, 27306, 65535):
    print('sweepStart(%d)' % v, bits(f32(v * -(2 ** -17))))
for v in (1, 127, 254):
    print('level(%d)' % v, bits(f32(v * f32(1 / 254))))
osc2_length = f32(((40 + 2) * f32(1 / 129)) ** 3.0 * 10 * 44100)
print('fadeStep of the oscillator-2 defaults', bits(f32((fade_point(100) - fade_point(10)) / osc2_length)))
print('arcsine(0.25)', bits(f32(math.asin(0.25))), 'pi/2', bits(f32(math.asin(1.0))))

# Conversions of the oscillator-1 defaults.
start_frequency = f32(356.0)
sweep_start = f32(27306 * -(2 ** -17))
curve_constant = f32(-0.01 * 2 ** -18)
sweep_curve = f32(17415 * curve_constant)
level = f32(254 * f32(1 / 254))
fade_start = fade_point(10)
fade_end = fade_point(100)
fade_length = f32(((57 + 2) * f32(1 / 129)) ** 3.0 * 10 * 44100)
end_shape = fade_shape(fade_end)
fade_end_term = f32(-end_shape)
fade_norm = f32(1 / (fade_shape(fade_start) - end_shape))
gain = f32(128 * level * (1 / 128))
fade_step = f32((fade_end - fade_start) / fade_length)
hold_decay = f32(math.exp(-1 / 882))

print('sweepStart', sweep_start, bits(sweep_start))
print('sweepCurve', sweep_curve, bits(sweep_curve))
print('fadeStart', fade_start, bits(fade_start))
print('fadeEnd', fade_end, bits(fade_end))
print('fadeLength', fade_length, bits(fade_length))
print('fadeEndTerm', fade_end_term, bits(fade_end_term))
print('fadeNorm', fade_norm, bits(fade_norm))
print('fadeStep', fade_step, bits(fade_step))
print('holdDecay', hold_decay, bits(hold_decay))

# The default kick: oscillator 1 alone, sine table, calls of 256 samples.
PHASE_PER_HZ = f32(0.00014247587)
phase, frequency, rate = 0.0, start_frequency, sweep_start
amplitude, position, active = gain, fade_start, True
samples = []
last_active = None
calls = 0
while True:
    calls += 1
    for n in range(256):
        mix = 0.0
        if active:
            p = phase * 325.9493234096415
            whole = math.floor(p)
            i = whole % 2048
            f = f32(p) - whole
            a, b = SINE[i], SINE[(i + 1) % 2048]
            y = (a + f * (b - a)) * amplitude
            phase = f32(frequency * PHASE_PER_HZ + phase)
            frequency = f32(frequency + rate)
            rate = f32((sweep_curve + 1) * rate)
            assert frequency >= 0  # the kick never reaches its hold
            mix = f32(y)
        samples.append(mix)
        if active:
            last_active = len(samples) - 1
            position = f32(fade_step + position)
            if position > fade_end:
                active = False
            amplitude = 0.0 if position >= 1 else f32((fade_shape(position) + fade_end_term) * gain * fade_norm)
    if not active:
        break
print('calls returning true', calls)
print('last sample with oscillator 1 active', last_active)
for n in (0, 1, 2, 3, 100, 1000, 10000, 20000, 30000, 40000, 42000, last_active, last_active + 1):
    print('sample', n, repr(samples[n]), bits(samples[n]))
