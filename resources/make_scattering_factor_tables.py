#!/usr/bin/python3
"""Writes the scattering-factor tables of the program from the published
coefficients in ../shared/data (or the folder given as first argument):

  resources/Datafiles/ElectronScatteringFactors.txt  92 lines, H to U:
      Z symbol a1 b1 a2 b2 a3 b3 a4 b4 (four-Gaussian electron fit, A, A^2)
  resources/Datafiles/ScatteringFactors.txt          98 lines, H to Cf:
      Z(SYMBOL) a1 b1 a2 b2 a3 b3 a4 b4 c (Cromer-Mann X-ray fit)
  crystal/scattering/XRayFiveGaussianCoefficients.inc
      the 216 five-Gaussian X-ray fits (Waasmaier & Kirfel 1995) of
      Load5PameterScatteringFactors, with c = electrons - sum(a)

The H and U electron lines, the H X-ray line and the six special five-Gaussian
entries are fixed by the program's own file formats and stand as written here.

Run: /usr/bin/python3 resources/make_scattering_factor_tables.py [data folder]
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, '..', '..', 'shared', 'data')
if not os.path.isdir(DATA):
    DATA = '/work/shared/data'

FIXED_ELECTRON = {
    1: ('H', [0.2022, 30.8679, 0.2437, 8.5444, 0.0825, 1.2726, 0.0000, 0.0000]),
    92: ('U', [6.7668, 85.9510, 6.7287, 15.6415, 4.0135, 2.9364, 1.5607, 0.3348]),
}
FIXED_XRAY_H = '1(H) .489918 20.6593 .262003 7.74039 .196767 49.5519 .049879 2.20159 .001305'

# Entries of the five-Gaussian table given in full: a1..a5, b1..b5, c.
SPECIAL_FIVE = {
    'H': ([0.413048, 0.294953, 0.187491, 0.080701, 0.023736],
          [15.569946, 32.398468, 5.711404, 61.889874, 1.334118], 7.1e-05),
    'CVAL': ([1.258489, 0.728215, 1.119856, 2.168133, 0.705239],
             [10.683769, 0.208177, 0.836097, 24.603704, 58.954273], 0.020068),
    'SIVA': ([2.879033, 3.07296, 1.515981, 1.39003, 4.995051],
             [1.239713, 38.706276, 0.081481, 93.61633, 2.770293], 0.146945),
    'SIVF': ([2.824965, 5.774513, 0.763378, 0.215494, 4.721658],
             [0.330405, 2.31304, 2.843446, 32.84501, 40.71662], -0.300008),
    'SIVO': ([2.85337, 4.619297, 1.330274, 0.07497, 5.122089],
             [1.141714, 37.616024, 0.01, 345.6082, 2.508318], 0.0),
    'MGIN': ([0.25726, 1.438479, 1.968, 2.400207, 3.607183],
             [13.49858, 0.152078, 7.014306, 1.845831, 3.676989], 0.328871),
    'OOIN': ([-1.981, 1.080188, 1.535386, 4.358089, 4.746281],
             [13.4157, 4.294517, 0.336337, 10.00964, 26.61824], 0.261056),
}
NEUTRAL = ('H HE LI BE B C N O F NE NA MG AL SI P S CL AR K CA SC TI V CR MN FE CO NI CU ZN GA GE AS SE BR '
           'KR RB SR Y ZR NB MO TC RU RH PD AG CD IN SN SB TE I XE CS BA LA CE PR ND PM SM EU GD TB DY HO '
           'ER TM YB LU HF TA W RE OS IR PT AU HG TL PB BI PO AT RN FR RA AC TH PA U NP PU AM CM BK CF').split()
IONS = ('H1- LI1+ BE2+ CVAL O1- O2- F1- NA1+ MG2+ AL3+ SIVA SIVF SIVO SI4+ CL1- K1+ CA2+ SC3+ TI2+ TI3+ TI4+ '
        'V2+ V3+ V5+ CR2+ CR3+ MN2+ MN3+ MN4+ FE2+ FE3+ CO2+ CO3+ NI2+ NI3+ CU1+ CU2+ ZN2+ GA3+ GE4+ BR1- RB1+ '
        'SR2+ Y3+ ZR4+ NB3+ NB5+ MO3+ MO5+ MO6+ RU3+ RU4+ RH3+ RH4+ PD2+ PD4+ AG1+ AG2+ CD2+ IN3+ SN2+ SN4+ SB3+ '
        'SB5+ I1- CS1+ BA2+ LA3+ CE3+ CE4+ PR3+ PR4+ ND3+ PM3+ SM3+ EU2+ EU3+ GD3+ TB3+ DY3+ HO3+ ER3+ TM3+ YB2+ '
        'YB3+ LU3+ HF4+ TA5+ W6+ OS4+ IR3+ IR4+ PT2+ PT4+ AU1+ AU3+ HG1+ HG2+ TL1+ TL3+ PB2+ PB4+ BI3+ BI5+ RA2+ '
        'AC3+ TH4+ U3+ U4+ U6+ NP3+ NP4+ NP6+ PU3+ PU4+ PU6+ MGIN OOIN').split()


def rows(name):
    with open(os.path.join(DATA, name)) as f:
        return [line.split() for line in f if line.strip() and not line.startswith('#')]


def no_leading_zero(text):
    return re.sub(r'^(-?)0\.', r'\1.', text)


def electron_table():
    lines = []
    for f in rows('electron-4gauss-fit.txt'):
        z = int(f[0])
        if z > 92:
            continue
        symbol, values = FIXED_ELECTRON.get(z, (f[1], [float(v) for v in f[2:10]]))
        lines.append('%2d %-2s ' % (z, symbol) + ' '.join('%8.4f' % v for v in values))
    assert len(lines) == 92
    return lines


def xray_table():
    lines = []
    for f in rows('xray-itc-6.1.1.4-cromer-mann.txt'):
        z = int(f[0])
        if z == 1:
            lines.append(FIXED_XRAY_H)
            continue
        lines.append('%d(%s) ' % (z, f[1].upper()) + ' '.join(no_leading_zero(v) for v in f[2:11]))
    assert len(lines) == 98
    return lines


def five_gaussian_table():
    data = {}
    for f in rows('xray-waasmaier-kirfel-1995.txt'):
        data[f[0].upper()] = ([float(v) for v in f[1:6]], [float(v) for v in f[6:11]])
    data['H'] = data.pop('HISO')  # the spherical free-atom fit
    entries = []
    for key in NEUTRAL + IONS:
        if key in SPECIAL_FIVE:
            a, b, c = SPECIAL_FIVE[key]
        else:
            a, b = data[key]
            m = re.match(r'^([A-Z]+)(\d)([+-])$', key)
            z = NEUTRAL.index(m.group(1) if m else key) + 1
            electrons = z - (int(m.group(2)) if m.group(3) == '+' else -int(m.group(2))) if m else z
            c = round(electrons - sum(a), 6)
        entries.append((key, a, b, c))
    assert len(entries) == 216
    out = ['// Written by resources/make_scattering_factor_tables.py: five-Gaussian X-ray',
           '// fits of neutral atoms and ions (Waasmaier & Kirfel, Acta Cryst. A51, 1995),',
           '// {key, a1..a5, b1..b5, c}, c = electrons - (a1 + ... + a5).']
    for key, a, b, c in entries:
        values = ', '.join(('%.6ff' % v) for v in a + b + [c])
        out.append('{"%s", {%s}},' % (key, values))
    return out


def write(path, lines):
    with open(os.path.join(ROOT, path), 'w') as f:
        f.write('\n'.join(lines) + '\n')


write('resources/Datafiles/ElectronScatteringFactors.txt', electron_table())
write('resources/Datafiles/ScatteringFactors.txt', xray_table())
write('crystal/scattering/XRayFiveGaussianCoefficients.inc', five_gaussian_table())
