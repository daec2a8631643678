#pragma once

#include <array>

namespace taper {

// A 4 x 4 matrix as its four columns, in the precision T of its user (the
// mode solver's double, the vector fields' long double).
template <class T>
using Columns4 = std::array<std::array<T, 4>, 4>;

template <class T>
T det4(const Columns4<T>& c)
{
    // Laplace expansion in 2x2 minors of the first two rows.
    auto m2 = [&](int r0, int r1, int j0, int j1) {
        return c[j0][r0] * c[j1][r1] - c[j1][r0] * c[j0][r1];
    };
    return m2(0, 1, 0, 1) * m2(2, 3, 2, 3) - m2(0, 1, 0, 2) * m2(2, 3, 1, 3)
           + m2(0, 1, 0, 3) * m2(2, 3, 1, 2) + m2(0, 1, 1, 2) * m2(2, 3, 0, 3)
           - m2(0, 1, 1, 3) * m2(2, 3, 0, 2) + m2(0, 1, 2, 3) * m2(2, 3, 0, 1);
}

// Null vector of a matrix of rank 3 (nearly singular in floating point):
// the cofactors of the row that gives the largest ones.
template <class T>
std::array<T, 4> nullVector4(const Columns4<T>& c)
{
    std::array<T, 4> best{};
    T bestNorm2 = -1;
    for (int row = 0; row < 4; ++row) {
        std::array<T, 4> cof{};
        for (int col = 0; col < 4; ++col) {
            Columns4<T> m = c;
            // Row `row` replaced by the unit vector e_col: det = cofactor.
            for (int j = 0; j < 4; ++j)
                m[j][row] = j == col ? T(1) : T(0);
            cof[col] = det4(m);
        }
        const T n2 = cof[0] * cof[0] + cof[1] * cof[1] + cof[2] * cof[2] + cof[3] * cof[3];
        if (n2 > bestNorm2) {
            bestNorm2 = n2;
            best = cof;
        }
    }
    return best;
}

}  // namespace taper
