# Copies the test images from FROM into TO, the image fuzzers' seeds, but
# for the files at the bounds (bound_*): see CMakeLists.txt. Run with
# cmake -DFROM=... -DTO=... -P copy_image_seeds.cmake.
file(REMOVE_RECURSE ${TO})
file(COPY ${FROM}/ DESTINATION ${TO} PATTERN "bound_*" EXCLUDE)
