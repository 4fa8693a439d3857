#!/usr/bin/env python3
# Measures WGS-84 geodesics independently of our Vincenty code, for settling
# a leg that sits near a rounding boundary: the distance and longitude
# integrals on the auxiliary sphere evaluated by numerical quadrature at 40
# digits (mpmath), no truncated series. Prints the worked track's reference
# legs, then each leg given as LAT1,LON1,LAT2,LON2 (degrees) in km.
#
#   tools/wgs84-geodesic-quadrature.py 46.74262,13.20318,46.920305,12.660195
from mpmath import mp, mpf, sin, cos, atan, atan2, sqrt, quad, tan, radians, findroot
mp.dps = 40
a = mpf(6378137); f = 1 / mpf('298.257223563'); b = a * (1 - f)
ep2 = (a*a - b*b) / (b*b)

def geodesic(lat1, lon1, lat2, lon2):
    b1 = atan((1 - f) * tan(radians(mpf(lat1))))
    b2 = atan((1 - f) * tan(radians(mpf(lat2))))
    target = radians(mpf(lon2) - mpf(lon1))
    def parts(alpha1):
        sa0 = sin(alpha1) * cos(b1); ca0 = sqrt(1 - sa0**2)
        k2 = ep2 * ca0**2
        s1 = atan2(sin(b1), cos(alpha1) * cos(b1))
        w1 = atan2(sa0 * sin(s1), cos(s1))
        ca2 = sqrt(cos(alpha1)**2 * cos(b1)**2 + (cos(b2)**2 - cos(b1)**2)) / cos(b2)
        if cos(alpha1) < 0: ca2 = -ca2  # heading south stays south (legs short of a vertex)
        s2 = atan2(sin(b2), ca2 * cos(b2))
        w2 = atan2(sa0 * sin(s2), cos(s2))
        i3 = quad(lambda s: (2 - f) / (1 + (1 - f) * sqrt(1 + k2 * sin(s)**2)), [s1, s2])
        lam = (w2 - w1) - f * sa0 * i3
        return lam, s1, s2, k2
    # start from the spherical azimuth
    y = sin(target) * cos(b2); x = cos(b1) * sin(b2) - sin(b1) * cos(b2) * cos(target)
    alpha1 = findroot(lambda al: parts(al)[0] - target, atan2(y, x))
    lam, s1, s2, k2 = parts(alpha1)
    return b * quad(lambda s: sqrt(1 + k2 * sin(s)**2), [s1, s2]) / 1000

if __name__ == '__main__':
    import sys
    # reference legs of the worked track
    print('F2-F4', geodesic(50.4, 10.01, 50.2, 10.7), 'expect 53.960682')
    print('F4-F5', geodesic(50.2, 10.7, 50.006, 10.002), 'expect 54.399290')
    print('F1-F2', geodesic(50.004, 10.006, 50.4, 10.01), 'expect 44.049176')
    for leg in sys.argv[1:]:
        la1, lo1, la2, lo2 = map(float, leg.split(','))
        print(leg, mp.nstr(geodesic(la1, lo1, la2, lo2), 15))
