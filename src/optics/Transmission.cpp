#include "optics/Transmission.h"

#include "text/NumberText.h"

#include <boost/numeric/odeint.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace taper {

namespace {

using Complex = std::complex<double>;
constexpr int maxModes = ModeValues::maxModes;
// A piece of a drawn profile is flat when its radius stays within this
// fraction of the run's first radius: the draw's rounding, not its shape.
constexpr double flatRunTolerance = 1e-12;

// Messages are built piece by piece: GCC 12 warns falsely (-Wrestrict)
// about "literal" + std::string chains. Numbers as six significant digits.
std::string checkOptions(const TransmissionOptions& o)
{
    std::string out;
    if (o.modes < 1 || o.modes > maxModes) {
        out = "transmission: the mode count ";
        out += std::to_string(o.modes);
        out += " must lie between 1 and ";
        out += std::to_string(maxModes);
    } else if (!(o.maxLogRadiusStep > 0) || !(o.maxCouplingStep > 0) || !(o.rungeKuttaTolerance > 0)
               || !std::isfinite(o.maxLogRadiusStep + o.maxCouplingStep + o.rungeKuttaTolerance)) {
        out = "transmission: step limits and tolerance must be positive numbers";
    } else if (!(o.flatRunBudget >= 0) || !std::isfinite(o.flatRunBudget)) {
        out = "transmission: the flat-run budget ";
        out += significantNumber(o.flatRunBudget);
        out += " must be a number of at least 0";
    }
    return out;
}

// sin(x) / x, by its series where the quotient would lose digits.
double sinc(double x)
{
    const double x2 = x * x;
    if (x2 < 1e-2)
        return 1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72)));
    return std::sin(x) / x;
}

// c <- (I - W/2)^-1 (I + W/2) c = 2 (I - W/2)^-1 c - c for the
// anti-Hermitian W whose upper triangle `upper` holds (n x n, row-major,
// zero diagonal): unitary whatever W is. I - W/2 has the identity as
// Hermitian part, so elimination without pivoting is stable. In real and
// imaginary parts: the library's complex product checks every result for
// NaN, which these finite entries (|.| <= 1 + |W|/2) never need.
void cayleyApply(const Complex* upper, Complex* c, int n)
{
    double ar[maxModes * maxModes], ai[maxModes * maxModes], yr[maxModes], yi[maxModes];
    for (int j = 0; j < n; ++j) {
        for (int l = 0; l < n; ++l) {
            const int at = j * n + l;
            if (l == j) {
                ar[at] = 1, ai[at] = 0;
            } else if (l > j) {
                ar[at] = -0.5 * upper[at].real(), ai[at] = -0.5 * upper[at].imag();
            } else {  // W_jl = -conj(W_lj)
                ar[at] = 0.5 * upper[l * n + j].real(), ai[at] = -0.5 * upper[l * n + j].imag();
            }
        }
        yr[j] = c[j].real(), yi[j] = c[j].imag();
    }
    for (int p = 0; p < n; ++p) {
        const double pr = ar[p * n + p], pi = ai[p * n + p], d = 1 / (pr * pr + pi * pi);
        const double qr = pr * d, qi = -pi * d;  // 1 / pivot
        for (int j = p + 1; j < n; ++j) {
            const double er = ar[j * n + p], ei = ai[j * n + p];
            const double fr = er * qr - ei * qi, fi = er * qi + ei * qr;
            for (int l = p + 1; l < n; ++l) {
                const double br = ar[p * n + l], bi = ai[p * n + l];
                ar[j * n + l] -= fr * br - fi * bi;
                ai[j * n + l] -= fr * bi + fi * br;
            }
            yr[j] -= fr * yr[p] - fi * yi[p];
            yi[j] -= fr * yi[p] + fi * yr[p];
        }
    }
    for (int j = n - 1; j >= 0; --j) {
        double sr = yr[j], si = yi[j];
        for (int l = j + 1; l < n; ++l) {
            const double br = ar[j * n + l], bi = ai[j * n + l];
            sr -= br * yr[l] - bi * yi[l];
            si -= br * yi[l] + bi * yr[l];
        }
        const double pr = ar[j * n + j], pi = ai[j * n + j], d = 1 / (pr * pr + pi * pi);
        yr[j] = (sr * pr + si * pi) * d;
        yi[j] = (si * pr - sr * pi) * d;
        c[j] = Complex(2 * yr[j] - c[j].real(), 2 * yi[j] - c[j].imag());
    }
}

void record(const TransmissionOptions& o, double z, double r, const Complex* c, TransmissionResult& res)
{
    if (!o.recordPowers)
        return;
    res.z_um.push_back(z);
    res.radius_um.push_back(r);
    for (int m = 0; m < o.modes; ++m)
        res.powerAlong.push_back(std::norm(c[m]));
}

// Follows each vector mode's field continuously along a walk. A vector
// mode's sign is fixed by its eZ at the outer surface, and at an avoided
// crossing of an HE1m and an EH1m mode, where a mode turns from one kind to
// the other, that eZ passes through 0: the convention flips the field, and
// the coupling read in it changes sign in the middle of its peak, so the
// swap the crossing makes would be undone. Where a mode's interface values
// turn against the last ones seen (a negative dot product; a step moves
// them far less than that), its sign flips from there on, and the coupling
// is read in the signs followed. A scalar mode's sign (psi > 0 at the
// outer surface) never flips, and its values pass untouched.
class ModeGauge {
public:
    explicit ModeGauge(int modes) : n_(modes)
    {
        sign_.fill(1);
        seen_.fill(false);
    }

    // g: the n x n coupling at the radius of m, read in m's signs.
    void follow(const ModeValues& m, double* g)
    {
        if (m.fields != localFieldCount(ModeModel::vector))
            return;
        bool flipped = false;
        for (int j = 0; j < n_; ++j) {
            if (!m.guided[j]) {
                seen_[j] = false;
                continue;
            }
            double dot = 0;
            for (int f = 0; f < m.fields; ++f)
                dot += last_[f][j] * sign_[j] * m.field[f][j];
            if (seen_[j] && dot < 0) {
                sign_[j] = -sign_[j];
                flipped = true;
            }
            for (int f = 0; f < m.fields; ++f)
                last_[f][j] = sign_[j] * m.field[f][j];
            seen_[j] = true;
            flipped = flipped || sign_[j] < 0;
        }
        if (!flipped)
            return;
        for (int j = 0; j < n_; ++j)
            for (int l = 0; l < n_; ++l)
                g[j * n_ + l] *= sign_[j] * sign_[l];
    }

private:
    int n_;
    std::array<double, maxModes> sign_;
    std::array<bool, maxModes> seen_;
    std::array<std::array<double, maxModes>, maxLocalFields> last_{};
};

// The interaction-picture walk. theta[j] = phi_j - phi_1, the phase of
// mode j relative to the fundamental, rad.
class InteractionWalk {
public:
    InteractionWalk(const ModeSource& src, const TransmissionOptions& o)
        : src_(src),
          o_(o),
          n_(o.modes),
          fiber_(src.solver().fiber()),
          r0_(src.solver().r0()),
          k_(2 * std::numbers::pi / fiber_.wavelength_um),
          budget_(o.flatRunBudget),
          gauge_(o.modes)
    {
        c_[0] = 1;
        guided_.fill(true);
        std::fill(phaseRe_, phaseRe_ + maxModes, 1.0);
        std::fill(phaseIm_, phaseIm_ + maxModes, 0.0);
    }

    void piece(double z0, double z1, double r0, double r1)
    {
        // Subdivide by the change of ln r and of the coupling over the piece.
        modesAt(0.5 * (r0 + r1));
        double gMax = 0;
        for (int i = 0; i < n_ * n_; ++i)
            gMax = std::max(gMax, std::fabs(g_[i]));
        const double steps = std::max(std::fabs(std::log(r1 / r0)) / o_.maxLogRadiusStep,
                                      gMax * std::fabs(r1 - r0) / o_.maxCouplingStep);
        const int count = std::max(1, static_cast<int>(std::ceil(std::min(steps, 1e7))));
        for (int s = 0; s < count; ++s) {
            const double ta = static_cast<double>(s) / count, tb = static_cast<double>(s + 1) / count;
            step((z1 - z0) * (tb - ta), r0 + (r1 - r0) * ta, r0 + (r1 - r0) * tb, count == 1);
        }
    }

    // The last node of the flat run from node `from` on, walked at once: the
    // phases turn with the modes of its first piece, and the coupling left
    // out (the largest |g_jl| there times the summed |dr|) is charged to the
    // budget and to the step being gathered, so that the gathered steps end
    // about where they end node by node (before the run rather than inside
    // it). `from` itself where the next piece is not flat or the budget
    // cannot pay for it.
    std::size_t flatRun(const TaperPath& p, std::size_t from)
    {
        const std::vector<double>& r = p.radius_um;
        const double first = r[from], band = flatRunTolerance * first;
        if (!(budget_ > 0) || from + 1 >= r.size() || !(std::fabs(r[from + 1] - first) <= band))
            return from;
        modesAt(0.5 * (first + r[from + 1]));
        double gMax = 0;
        for (int i = 0; i < n_ * n_; ++i)
            gMax = std::max(gMax, std::fabs(g_[i]));
        double leftOut = 0;
        std::size_t end = from;
        while (end + 1 < r.size() && std::fabs(r[end + 1] - first) <= band) {
            const double more = leftOut + gMax * std::fabs(r[end + 1] - r[end]);
            if (!(more < budget_))
                break;
            leftOut = more;
            ++end;
        }
        if (end == from)
            return from;
        takeGuided();
        if (gathered_ + leftOut > o_.maxCouplingStep)
            flush();
        gathered_ += leftOut;
        budget_ -= leftOut;
        turn(p.z_um[end] - p.z_um[from]);
        return end;
    }

    const Complex* amplitudes() const { return c_; }

private:
    // Modes and coupling at radius r; along an untouched stretch of fiber
    // the radius repeats exactly, and so do they.
    void modesAt(double r)
    {
        if (r == lastRadius_)
            return;
        src_.at(r, m_, hint_);
        couplingPerSlope(m_, fiber_, r0_, r, g_);
        gauge_.follow(m_, g_);
        lastRadius_ = r;
    }

    // One sub-piece: its share of the first Magnus term joins the step being
    // gathered, which is applied once its summed coupling would pass the
    // limit or a mode is dropped or taken up.
    void step(double h, double ra, double rb, bool haveModes)
    {
        const double rm = 0.5 * (ra + rb);
        if (!haveModes)
            modesAt(rm);
        takeGuided();
        double beta[maxModes];
        for (int j = 0; j < n_; ++j)
            beta[j] = k_ * (m_.nEff[j] - m_.nEff[0]);
        // Each mode's phase turns by beta h over the sub-piece: the
        // rotation by half of it, one sine and cosine of a small angle.
        double halfRe[maxModes], halfIm[maxModes];
        for (int j = 0; j < n_; ++j) {
            halfRe[j] = std::cos(0.5 * beta[j] * h);
            halfIm[j] = std::sin(0.5 * beta[j] * h);
        }
        const double dr = rb - ra;
        double size = 0;
        for (int i = 0; i < n_ * n_; ++i)
            size = std::max(size, std::fabs(g_[i] * dr));
        if (size > 0) {  // a straight stretch only turns the phases
            if (gathered_ + size > o_.maxCouplingStep)
                flush();
            // exp(i theta_j) at the sub-piece's midpoint; the phase factor
            // of coupling j-l is conj(mid_j) mid_l.
            double midRe[maxModes], midIm[maxModes];
            for (int j = 0; j < n_; ++j) {
                midRe[j] = phaseRe_[j] * halfRe[j] - phaseIm_[j] * halfIm[j];
                midIm[j] = phaseRe_[j] * halfIm[j] + phaseIm_[j] * halfRe[j];
            }
            for (int j = 0; j < n_; ++j)
                for (int l = j + 1; l < n_; ++l) {
                    const double d = g_[j * n_ + l] * dr;
                    if (d == 0)
                        continue;
                    const double f = d * sinc(0.5 * (beta[l] - beta[j]) * h);
                    w_[j * n_ + l] -= Complex(f * (midRe[j] * midRe[l] + midIm[j] * midIm[l]),
                                              f * (midRe[j] * midIm[l] - midIm[j] * midRe[l]));
                }
            gathered_ += size;
        }
        for (int j = 0; j < n_; ++j)  // turned by half twice
            rotate(j, halfRe[j] * halfRe[j] - halfIm[j] * halfIm[j], 2 * halfRe[j] * halfIm[j]);
    }

    // Modes dropped or taken up at the radius of m_ end the gathered step.
    void takeGuided()
    {
        bool changed = false;
        for (int j = 0; j < n_; ++j)
            changed = changed || m_.guided[j] != guided_[j];
        if (!changed)
            return;
        flush();
        for (int j = 0; j < n_; ++j) {
            guided_[j] = m_.guided[j];
            if (!guided_[j])
                c_[j] = 0;  // radiated
        }
    }

    // The phases over h um of the modes of m_.
    void turn(double h)
    {
        for (int j = 0; j < n_; ++j) {
            const double angle = k_ * (m_.nEff[j] - m_.nEff[0]) * h;
            rotate(j, std::cos(angle), std::sin(angle));
        }
    }

    // exp(i theta_j) times the unit number re + i im, brought back to the
    // unit circle (one Newton step for 1 / |.|, exact to rounding this near
    // 1), so that the rounding of many steps does not grow its size.
    void rotate(int j, double re, double im)
    {
        const double a = phaseRe_[j] * re - phaseIm_[j] * im, b = phaseRe_[j] * im + phaseIm_[j] * re;
        const double fix = 1.5 - 0.5 * (a * a + b * b);
        phaseRe_[j] = a * fix;
        phaseIm_[j] = b * fix;
    }

public:
    // Applies the step gathered so far: the Cayley transform of the
    // anti-Hermitian generator whose upper triangle w_ holds.
    void flush()
    {
        if (gathered_ == 0)
            return;
        applyGathered(c_);
        for (int j = 0; j < n_; ++j)
            for (int l = j + 1; l < n_; ++l)
                w_[j * n_ + l] = 0;
        gathered_ = 0;
    }

    // The amplitudes as they would stand after flush(), the walk left as it
    // is: recording the powers along z must not move where the gathered
    // steps end, or the figure would depend on whether they are recorded.
    void current(Complex* out) const
    {
        std::copy(c_, c_ + n_, out);
        if (gathered_ != 0)
            applyGathered(out);
    }

private:
    void applyGathered(Complex* c) const { cayleyApply(w_, c, n_); }

private:
    const ModeSource& src_;
    const TransmissionOptions& o_;
    int n_;
    const FiberOptics& fiber_;
    double r0_, k_;
    ModeValues m_;
    std::size_t hint_ = 0;
    double lastRadius_ = std::numeric_limits<double>::quiet_NaN();
    double g_[maxModes * maxModes] = {};
    Complex c_[maxModes] = {};
    // exp(i theta_j), theta_j = phi_j - phi_1 the phase of mode j relative
    // to the fundamental: kept as a rotation, so a step needs the sine and
    // cosine of its own small angle only.
    double phaseRe_[maxModes], phaseIm_[maxModes];
    Complex w_[maxModes * maxModes] = {};  // the gathered step, upper triangle
    double gathered_ = 0;                  // its summed largest |D_jl| dz
    double budget_;                        // left for flat runs
    std::array<bool, maxModes> guided_;
    ModeGauge gauge_;
};

using State = std::vector<Complex>;

// One piece with Dormand-Prince: the modes are guided or not as at its
// midpoint; dropped ones stay 0.
void rungeKuttaPiece(const ModeSource& src, const TransmissionOptions& o, double z0, double z1,
                     double r0, double r1, State& b, ModeGauge& gauge)
{
    const FiberOptics& fiber = src.solver().fiber();
    const double k = 2 * std::numbers::pi / fiber.wavelength_um;
    const int n = o.modes;
    std::size_t hint = 0;
    ModeValues m;
    src.at(0.5 * (r0 + r1), m, hint);
    for (int j = 0; j < n; ++j)
        if (!m.guided[j])
            b[j] = 0;
    const std::array<bool, maxModes> guided = m.guided;
    const double slope = (r1 - r0) / (z1 - z0);
    auto rhs = [&](const State& x, State& dx, double z) {
        const double r = r0 + slope * (z - z0);
        src.at(r, m, hint);
        double g[maxModes * maxModes];
        couplingPerSlope(m, fiber, src.solver().r0(), r, g);
        gauge.follow(m, g);
        for (int j = 0; j < n; ++j) {
            Complex s = guided[j] ? Complex(0, k * (m.nEff[j] - m.nEff[0])) * x[j] : Complex(0);
            for (int l = 0; l < n; ++l)
                if (guided[j] && guided[l])
                    s -= slope * g[j * n + l] * x[l];
            dx[j] = s;
        }
    };
    namespace ode = boost::numeric::odeint;
    auto stepper = ode::make_controlled(o.rungeKuttaTolerance, o.rungeKuttaTolerance,
                                        ode::runge_kutta_dopri5<State>());
    const double dz0 = std::min(z1 - z0, 0.1);
    ode::integrate_adaptive(stepper, rhs, b, z0, z1, dz0);
}

void finish(const Complex* c, int n, TransmissionResult& res)
{
    res.modes = n;
    res.powers.resize(n);
    for (int m = 0; m < n; ++m)
        res.powers[m] = std::norm(c[m]);
    res.fundamental = res.powers[0];
    res.loss_db = -10 * std::log10(res.fundamental);
}

}  // namespace

namespace {

// The scalar modes' coupling: the overlap of psi_j psi_l with the moving
// index steps, 2 pi rho_i (dn^2)_i psi_j psi_l at each interface.
void scalarCoupling(const ModeValues& m, const FiberOptics& f, double r0_um, double radius_um, double* g)
{
    using namespace localField;
    const int n = m.modes;
    const double a = f.coreRadius_um * radius_um / r0_um, dadr = f.coreRadius_um / r0_um;
    const double inner =
        2 * std::numbers::pi * (f.nCore * f.nCore - f.nCladding * f.nCladding) * a * dadr;
    const double outer =
        2 * std::numbers::pi * (f.nCladding * f.nCladding - f.nOutside * f.nOutside) * radius_um;
    const auto& core = m.field[psiCore];
    const auto& surface = m.field[psiSurface];
    for (int j = 0; j < n; ++j) {
        g[j * n + j] = 0;
        for (int l = j + 1; l < n; ++l) {
            double v = 0;
            if (m.guided[j] && m.guided[l]) {
                const double num = inner * core[j] * core[l] + outer * surface[j] * surface[l];
                v = num / ((m.nEff[l] - m.nEff[j]) * (m.nEff[l] + m.nEff[j]));
            }
            g[j * n + l] = v;
            g[l * n + j] = -v;
        }
    }
}

// The vector modes' coupling (the README derives it): at each interface
// rho_i moving with the radius, the tangential E and the normal D are
// continuous, so the shifted step weighs them as
//   X_i = (n_in^2 - n_out^2) (eZ_j eZ_l + ePhi_j ePhi_l) - (1/n_in^2 - 1/n_out^2) dRho_j dRho_l,
// and g_jl = pi / (4 (nEff_l - nEff_j)) sum_i rho_i (d rho_i / dr) X_i.
void vectorCoupling(const ModeValues& m, const FiberOptics& f, double r0_um, double radius_um, double* g)
{
    using namespace localField;
    const int n = m.modes;
    const double a = f.coreRadius_um * radius_um / r0_um, dadr = f.coreRadius_um / r0_um;
    const double n1 = f.nCore * f.nCore, n2 = f.nCladding * f.nCladding, n3 = f.nOutside * f.nOutside;
    struct Interface {
        double weight, tangential, normal;
        int eZ, ePhi, dRho;
    };
    const Interface at[2] = {{a * dadr, n1 - n2, 1 / n1 - 1 / n2, eZCore, ePhiCore, dRhoCore},
                             {radius_um, n2 - n3, 1 / n2 - 1 / n3, eZSurface, ePhiSurface, dRhoSurface}};
    for (int j = 0; j < n; ++j) {
        g[j * n + j] = 0;
        for (int l = j + 1; l < n; ++l) {
            double v = 0;
            if (m.guided[j] && m.guided[l]) {
                double sum = 0;
                for (const Interface& i : at) {
                    const auto& fz = m.field[i.eZ];
                    const auto& fp = m.field[i.ePhi];
                    const auto& fd = m.field[i.dRho];
                    sum += i.weight
                           * (i.tangential * (fz[j] * fz[l] + fp[j] * fp[l]) - i.normal * fd[j] * fd[l]);
                }
                v = std::numbers::pi / 4 * sum / (m.nEff[l] - m.nEff[j]);
            }
            g[j * n + l] = v;
            g[l * n + j] = -v;
        }
    }
}

}  // namespace

void couplingPerSlope(const ModeValues& m, const FiberOptics& f, double r0_um, double radius_um,
                      double* g)
{
    if (m.fields == localFieldCount(ModeModel::vector))
        vectorCoupling(m, f, r0_um, radius_um, g);
    else
        scalarCoupling(m, f, r0_um, radius_um, g);
}

TaperPath wholeTaper(std::span<const Segment> half)
{
    TaperPath p;
    const std::size_t n = half.size();
    p.z_um.resize(2 * n);
    p.radius_um.resize(2 * n);
    double before = 0;
    for (std::size_t i = 0; i < n; ++i) {
        p.z_um[i] = before + 0.5 * half[i].length;
        p.radius_um[i] = half[i].radius;
        before += half[i].length;
    }
    for (std::size_t i = 0; i < n; ++i) {
        p.z_um[2 * n - 1 - i] = 2 * before - p.z_um[i];
        p.radius_um[2 * n - 1 - i] = half[i].radius;
    }
    return p;
}

std::string validateTaperPath(const TaperPath& p)
{
    if (p.z_um.size() != p.radius_um.size())
        return "transmission: z and radius lists differ in size";
    if (p.z_um.size() < 2)
        return "transmission: the taper needs at least two nodes";
    for (std::size_t i = 0; i < p.z_um.size(); ++i) {
        const bool bad =
            !(p.radius_um[i] > 0) || !std::isfinite(p.radius_um[i]) || !std::isfinite(p.z_um[i]);
        if (!bad && (i == 0 || p.z_um[i] > p.z_um[i - 1]))
            continue;
        std::string out = "transmission: node ";
        out += std::to_string(i);
        if (bad) {
            out += " has radius ";
            out += significantNumber(p.radius_um[i]);
            out += " um at z ";
            out += significantNumber(p.z_um[i]);
            out += " um; the radius must be positive and both finite";
        } else {
            out += " at z ";
            out += significantNumber(p.z_um[i]);
            out += " um does not follow z ";
            out += significantNumber(p.z_um[i - 1]);
            out += " um";
        }
        return out;
    }
    return {};
}

TransmissionResult computeTransmission(const TaperPath& path, const ModeSource& src,
                                       const TransmissionOptions& o)
{
    std::string error = validateTaperPath(path);
    if (error.empty())
        error = checkOptions(o);
    if (error.empty() && src.modes() < o.modes)
        error = "transmission: the mode source holds fewer modes than asked for";
    if (!error.empty())
        throw std::invalid_argument(error);
    TransmissionResult res;
    const std::size_t nodes = path.z_um.size();
    const auto& z = path.z_um;
    const auto& r = path.radius_um;
    if (o.integrator == CoupledModeIntegrator::interaction) {
        InteractionWalk walk(src, o);
        record(o, z[0], r[0], walk.amplitudes(), res);
        for (std::size_t i = 1; i < nodes;) {
            const std::size_t end = walk.flatRun(path, i - 1);
            if (end < i)
                walk.piece(z[i - 1], z[i], r[i - 1], r[i]);
            if (o.recordPowers) {  // a flat run only turns the phases
                Complex now[maxModes];
                walk.current(now);
                for (std::size_t k = i; k <= std::max(i, end); ++k)
                    record(o, z[k], r[k], now, res);
            }
            i = std::max(i, end) + 1;
        }
        walk.flush();
        finish(walk.amplitudes(), o.modes, res);
    } else {
        State b(o.modes, Complex(0));
        b[0] = 1;
        record(o, z[0], r[0], b.data(), res);
        ModeGauge gauge(o.modes);
        for (std::size_t i = 1; i < nodes; ++i) {
            rungeKuttaPiece(src, o, z[i - 1], z[i], r[i - 1], r[i], b, gauge);
            record(o, z[i], r[i], b.data(), res);
        }
        finish(b.data(), o.modes, res);
    }
    return res;
}

CoupledModeTable transmissionTable(const FiberOptics& fiber, double r0_um, int modes, double rMin_um,
                                   double rMax_um, const std::atomic<bool>* stop, ModeModel model)
{
    return CoupledModeTable(ModeSolver(fiber, r0_um, model), modes, rMin_um, rMax_um, stop);
}

TransmissionResult computeTransmission(const TaperPath& path, const FiberOptics& fiber, double r0_um,
                                       const TransmissionOptions& options)
{
    std::string error = validateTaperPath(path);
    if (error.empty())
        error = checkOptions(options);
    if (!error.empty())
        throw std::invalid_argument(error);
    const auto [lo, hi] = std::minmax_element(path.radius_um.begin(), path.radius_um.end());
    const CoupledModeTable table =
        transmissionTable(fiber, r0_um, options.modes, *lo, *hi, options.stop, options.model);
    return computeTransmission(path, table, options);
}

TransmissionResult computeTransmission(std::span<const Segment> halfProfile, const FiberOptics& fiber,
                                       double r0_um, const TransmissionOptions& options)
{
    return computeTransmission(wholeTaper(halfProfile), fiber, r0_um, options);
}

}  // namespace taper
