# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (the files are
# committed; run again only to change them): python3 fuzz/make_seed_corpora.py
import math, os, struct

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, 'corpus')
def put(target, name, data):
    d = os.path.join(root, target); os.makedirs(d, exist_ok=True)
    if isinstance(data, str): data = data.encode('latin-1')
    open(os.path.join(d, name), 'wb').write(data)

lines = open(os.path.join(here, '..', 'examples', 'sample_observations.csv'), newline='').read().split('\r\n')
head, data = lines[:2], [l for l in lines[2:] if l]
crlf = '\r\n'
R = 'data_file_reader_fuzz'
put(R, 'sample_12_lines.csv', crlf.join(head + data[:10]) + crlf)
put(R, 'lf_only.csv', '\n'.join(head + data[:10]) + '\n')
put(R, 'cr_only.csv', '\r'.join(head + data[:10]) + '\r')
put(R, 'byte_order_mark.csv', '\ufeff'.encode('utf-8').decode('latin-1') + crlf.join(head + data[:10]) + crlf)
put(R, 'no_comment_lines.csv', crlf.join(data[:12]) + crlf)
put(R, 'nine_comments_one_row.csv', crlf.join(['comment %d,,,,,,,,,,,,,,,' % i for i in range(9)] + data[:1]) + crlf)
put(R, 'no_last_line_end.csv', crlf.join(head + data[:10]))
put(R, 'blank_lines_after.csv', crlf.join(head + data[:10]) + crlf + crlf + '   ' + crlf)
put(R, 'empty.csv', '')
put(R, 'only_comments.csv', crlf.join(['just a note'] * 4) + crlf)
put(R, 'nine_lines.csv', crlf.join(head + data[:7]) + crlf)
put(R, 'two_nights.csv', crlf.join(head + data[:6] + [l.replace('61295.', '61296.') for l in data[6:10]]) + crlf)
def cell(line, col, text):
    f = line.split(','); f[col] = text; return ','.join(f)
put(R, 'quoted_fields.csv', crlf.join(head + data[:9] + [cell(cell(data[9], 0, '"1"'), 1, '"3 ""K"""')]) + crlf)
put(R, 'unclosed_quote.csv', crlf.join(head + data[:10] + [cell(data[10], 1, '"3')]) + crlf)
put(R, 'not_a_number.csv', crlf.join(head + data[:10] + [cell(data[10], 11, 'abc')]) + crlf)
put(R, 'orbit_overflow.csv', crlf.join(head + data[:10] + [cell(data[10], 9, '40000')]) + crlf)
put(R, 'number_overflow.csv', crlf.join(head + data[:10] + [cell(data[10], 8, '1e999')]) + crlf)
put(R, 'missing_field.csv', crlf.join(head + data[:10] + [data[10].rsplit(',', 1)[0]]) + crlf)
put(R, 'extra_field.csv', crlf.join(head + data[:10] + [data[10] + ',9']) + crlf)
put(R, 'blank_line_between.csv', crlf.join(head + data[:10] + [''] + data[10:12]) + crlf)
put(R, 'nul_bytes.csv', crlf.join(head + data[:10] + [data[10][:20] + '\0\0' + data[10][20:]]) + crlf)
put(R, 'fifteen_commas_title.csv', crlf.join(['Title' + ',' * 15] + data[:10]) + crlf)
put(R, 'backwards_times.csv', crlf.join(head + data[:5] + [data[2], data[1]] + data[5:8]) + crlf)
put(R, 'short_rows.csv', crlf.join(['1,3,0,0,0,0,0,0,%d.5,0,.5,.1,0,0,0,0' % i for i in range(12)]) + crlf)

T = 'number_from_text_fuzz'
for i, t in enumerate(['0.9', ' -1.5e-3x', '+.5', '1e', '1e+', '1E-5', 'abc', '  12,5', '\t7.25 ', '1e999',
                       '-1e-400', '4.9e-324', '2.2250738585072011e-308', '1.7976931348623157e308',
                       '0.' + '0' * 40 + '1', '9' * 40, '0x1p3', 'nan', 'inf', '-', '.', '-.e5', '00012',
                       '1.5e+0003', '5e-0000000000000000000000001', '.5.5', '1e5e5']):
    put(T, 'text_%02d' % i, t)

N = 'number_text_fuzz'
def nt(value, width, decimals, wide=0, number=5, padw=2, fill=b'0'):
    return struct.pack('<dHHBhB', value, (width - 6) % 35 if not wide else width - 6,
                       decimals, wide, number, padw) + fill
cases = [(53123.45678, 16, 6), (53123.45678951, 16, 6), (123456789.1234567, 16, 6), (2e15, 16, 6),
         (1234567890123, 16, 6), (0.00012, 10, 6), (0.9999996, 10, 6), (123456789.5, 10, 6),
         (1234567890.5, 10, 6), (-0.5, 10, 6), (0.0, 8, 6), (0.0, 16, 6), (1000.0, 10, 4),
         (9.9996, 10, 4), (1.5e120, 12, 6), (1e-16, 10, 4), (-2.5e-7, 12, 6), (1 / 3, 16, 6),
         (5e-324, 10, 6), (1.7976931348623157e308, 16, 6), (-53123.45678, 16, 10)]
for i, (v, w, d) in enumerate(cases):
    put(N, 'field_%02d' % i, nt(v, w, d))
put(N, 'wide', nt(0.1, 400, 330, wide=1, number=-121, padw=6, fill=b' '))
put(N, 'nan', nt(float('nan'), 10, 6))
put(N, 'inf', nt(float('-inf'), 16, 6))

def built(rows_t, rows_m, flags=0, first=0, tb=0.3, ts=0.001, mb=0.0, ms=0.001):
    n = len(rows_t)
    long = n > 100
    body = struct.pack('<BHBdddd', flags | (4 if long else 0), n - 1, first, tb, ts, mb, ms)
    prev = 0
    for c, m in zip(rows_t, rows_m):
        body += struct.pack('<bh', c - prev, m); prev = c
    return body
def raw(times, mags, flags=1, first=0):
    n = len(times)
    body = struct.pack('<BHB', flags | (4 if n > 100 else 0), n - 1, first)
    for t, m in zip(times, mags):
        body += struct.pack('<dd', t, m)
    return body
def dip(n, centre, depth=800, width=None):
    width = width or n / 4
    return [int(depth * math.exp(-((r - centre) / width) ** 2)) for r in range(n)]

hjd = [float(l.split(',')[8]) for l in data]
vmc = [float(l.split(',')[11]) for l in data]
base = math.trunc(hjd[0])
ecl = [i for i, l in enumerate(data) if float(l.split(',')[10]) > 0.9 or float(l.split(',')[10]) < 0.1]
w0, w1 = ecl[0], ecl[0]
while w1 + 1 < len(data) and w1 + 1 in ecl: w1 += 1
windows = {
    'sample_eclipse': raw([h - base for h in hjd[w0:w1 + 1]], vmc[w0:w1 + 1]),
    'dip_30': built(list(range(30)), dip(30, 14.3)),
    'dip_101': built(list(range(101)), dip(101, 47.6)),
    'dip_1200': built(list(range(1200)), dip(1200, 610.0)),
    'dip_1111': built(list(range(1111)), dip(1111, 540.0)),
    'flat_40': built(list(range(40)), [500] * 40),
    'rising_40': built(list(range(40)), list(range(0, 800, 20))),
    'one_row': built([0], [100]),
    'two_rows': built([0, 1], [100, 300]),
    'three_rows': built([0, 1, 2], [100, 300, 120]),
    'six_rows': built(list(range(6)), [0, 200, 400, 300, 100, 0]),
    'equal_times': built([0] * 20, dip(20, 9.5)),
    'repeated_times': built([r // 2 for r in range(40)], dip(40, 19.5)),
    'unsorted_times': built([(r * 7) % 31 for r in range(31)], dip(31, 15.0)),
    'backwards': built([-r for r in range(25)], dip(25, 12.0)),
    'equal_ends': built([0, 3, 5, 4, 2, 0], [0, 200, 400, 300, 100, 0]),
    'huge_magnitudes': built(list(range(30)), dip(30, 14.3), mb=1e150, ms=1e148),
    'tiny_times': built(list(range(30)), dip(30, 14.3), tb=0.0, ts=1e-301),
    'huge_times': raw([1e300 + r * 1e285 for r in range(30)], [0.01 * d for d in dip(30, 14.3)]),
    'non_finite': raw([0.3, float('nan'), 0.32, float('inf')], [0.5, 0.6, float('-inf'), 0.5], flags=3),
}
for target in ('kwee_fuzz', 'fourier_fuzz', 'sliding_integrations_fuzz'):
    for name, body in windows.items():
        put(target, name, body)
