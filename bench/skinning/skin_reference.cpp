// Reference for the page's CPU skinning loop: the same linear blend skinning
// over compressed-row weights, in C++, timed per call. Reads the mesh that
// bench/skinning/run.ts writes and prints one JSON line.
//
// Input (little-endian): uint32 vertexCount, startCount, influenceCount,
// boneCount; float32 positions[3 * vertexCount]; uint32 starts[startCount];
// uint16 weightBones[influenceCount]; float32 weightValues[influenceCount];
// float64 matrices[12 * boneCount] (three rows of each affine transform).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Each vertex becomes the weighted average of its bone-transformed positions, divided by the sum
// of the weights actually used, so the weights need not add to one. For example, weights 0.5 and
// 0.25 on one bone that shifts x by 4 give (0.5·(x+4) + 0.25·(x+4)) / 0.75 = x + 4.
void skin_vertex_positions(const float* source, float* target, uint32_t vertex_count, const uint32_t* starts,
                           uint32_t start_count, const uint16_t* weight_bones, const float* weight_values,
                           uint32_t influence_count, const double* matrices, uint32_t bone_count) {
  // Vertex k reads its influences from starts[k] up to starts[k + 1], so only vertices with a
  // following start entry are blended. With vertex_count 5 and start_count 4, vertices 3 and 4
  // keep their source position; the ternary keeps start_count 0 from wrapping to a huge bound.
  const uint32_t with_end = std::min<uint32_t>(vertex_count, start_count == 0 ? 0 : start_count - 1);
  for (uint32_t k = 0; k < vertex_count; ++k) {
    const uint32_t o = k * 3;
    const double px = source[o], py = source[o + 1], pz = source[o + 2];
    double ax = 0, ay = 0, az = 0, sum = 0;
    if (k < with_end) {
      // Clamping to influence_count keeps the reads inside the weight arrays, and a start at or
      // past that end leaves the loop empty.
      uint32_t end = std::min(starts[k + 1], influence_count);
      for (uint32_t j = starts[k]; j < end; ++j) {
        const double w = weight_values[j];
        const uint32_t b = weight_bones[j];
        // The negated test also drops NaN weights, and a bone index past bone_count is skipped
        // rather than read.
        if (!(w > 0) || b >= bone_count) continue;
        // Each bone takes 12 doubles: three rows of a 3×4 affine transform, with the translation
        // in the fourth column.
        const double* m = matrices + b * 12;
        ax += w * (m[0] * px + m[1] * py + m[2] * pz + m[3]);
        ay += w * (m[4] * px + m[5] * py + m[6] * pz + m[7]);
        az += w * (m[8] * px + m[9] * py + m[10] * pz + m[11]);
        sum += w;
      }
    }
    const double x = ax / sum, y = ay / sum, z = az / sum;
    // x - x equals 0 only for finite x, so a zero sum (0/0 gives NaN) or an overflow to infinity
    // sends the vertex back to its source position.
    if (sum > 0 && x - x == 0 && y - y == 0 && z - z == 0) {
      target[o] = static_cast<float>(x);
      target[o + 1] = static_cast<float>(y);
      target[o + 2] = static_cast<float>(z);
    } else {
      target[o] = source[o];
      target[o + 1] = source[o + 1];
      target[o + 2] = source[o + 2];
    }
  }
}

template <typename T>
bool read_list(std::FILE* file, std::vector<T>& list, size_t count) {
  list.resize(count);
  return std::fread(list.data(), sizeof(T), count, file) == count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skin_reference INPUT CALLS\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  uint32_t header[4];
  std::vector<float> positions, weight_values;
  std::vector<uint32_t> starts;
  std::vector<uint16_t> weight_bones;
  std::vector<double> matrices;
  // The reads follow the file's layout, and a failure short-circuits the rest; counts are widened
  // to size_t before multiplying, so 3 × vertexCount cannot wrap in 32 bits.
  const bool ok = std::fread(header, sizeof header, 1, file) == 1 && read_list(file, positions, size_t{header[0]} * 3) &&
                  read_list(file, starts, header[1]) && read_list(file, weight_bones, header[2]) &&
                  read_list(file, weight_values, header[2]) && read_list(file, matrices, size_t{header[3]} * 12);
  std::fclose(file);
  if (!ok) {
    std::fprintf(stderr, "%s: truncated input\n", argv[1]);
    return 1;
  }
  const int calls = std::atoi(argv[2]);
  std::vector<float> target(positions.size());
  std::vector<double> times;
  // Calls -5 to -1 run the same work but are not recorded.
  for (int call = -5; call < calls; ++call) {  // five warm-up calls
    const auto start = std::chrono::steady_clock::now();
    skin_vertex_positions(positions.data(), target.data(), header[0], starts.data(), header[1], weight_bones.data(),
                          weight_values.data(), header[2], matrices.data(), header[3]);
    const auto stop = std::chrono::steady_clock::now();
    if (call >= 0) times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  // The sum of all outputs lets the results of two runs be compared.
  double checksum = 0;
  for (float v : target) checksum += v;
  std::sort(times.begin(), times.end());
  // For an even count the median taken is the upper of the two middle times.
  std::printf("{\"median\":%.4f,\"min\":%.4f,\"checksum\":%.9g}\n", times[times.size() / 2], times[0], checksum);
  return 0;
}
