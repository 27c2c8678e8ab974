# The image for the Job in deploy/publish-route.yaml: the Debian package, built from this source
# tree in a first stage, installed on a slim Debian 12 base and run as the Job's user.
#   docker build -t REGISTRY/publish-route:0.1.0 .
# The build context holds only what the first stage copies (.dockerignore).
FROM debian:12 AS build
WORKDIR /src
COPY scripts/install-deps.sh scripts/
RUN scripts/install-deps.sh --build
COPY CMakeLists.txt ./
COPY cmake cmake/
COPY packaging packaging/
COPY man man/
COPY deploy deploy/
COPY src src/
RUN cmake -S . -B build -DBUILD_TESTING=OFF \
    && cmake --build build -j"$(nproc)" \
    && cd build && cpack -G DEB

FROM debian:12-slim
COPY --from=build /src/build/publish-route_*.deb /tmp/
RUN apt-get update \
    && apt-get install -y --no-install-recommends /tmp/publish-route_*.deb \
    && rm -rf /var/lib/apt/lists/* /tmp/publish-route_*.deb
# The uid and gid the Job's pod runs as (runAsUser, runAsGroup). Numeric, so that the kubelet
# can tell that the user is not root.
USER 10001:10001
ENTRYPOINT ["/usr/bin/publish-route"]
