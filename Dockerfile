# The image for the Job in deploy/publish-route.yaml: the Debian package, built from this source
# tree in a first stage, installed on a slim Debian 12 base and run as the Job's user.
#   docker build --build-arg VERSION=0.1.0 --build-arg REVISION="$(git rev-parse HEAD)" \
#     --build-arg SOURCE="$(git remote get-url origin)" -t REGISTRY/publish-route:0.1.0 .
# The build arguments fill the image's OCI labels. VERSION must be the version of the package
# that the build stage makes (the project's version in CMakeLists.txt): the build stops when it
# is not, so that the label cannot drift from what the image holds.
# The build context holds only what the first stage copies (.dockerignore).
FROM debian:12 AS build
ARG VERSION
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
    && cd build && cpack -G DEB \
    && built=$(dpkg-deb --field publish-route_*.deb Version) \
    && if [ "$VERSION" != "$built" ]; then \
         echo "the build argument VERSION is \"$VERSION\"; the package's version is $built:" \
              "build with --build-arg VERSION=$built" >&2; \
         exit 1; \
       fi

FROM debian:12-slim
ARG VERSION
ARG REVISION
ARG SOURCE
LABEL org.opencontainers.image.title="publish-route" \
      org.opencontainers.image.version="$VERSION" \
      org.opencontainers.image.revision="$REVISION" \
      org.opencontainers.image.source="$SOURCE" \
      org.opencontainers.image.licenses="Apache-2.0"
COPY --from=build /src/build/publish-route_*.deb /tmp/
# The package lists and apt's caches go in the same layer that made them.
RUN apt-get update \
    && apt-get install -y --no-install-recommends /tmp/publish-route_*.deb \
    && apt-get clean \
    && rm -rf /var/lib/apt/lists/* /var/cache/apt/* /tmp/publish-route_*.deb
# The uid and gid the Job's pod runs as (runAsUser, runAsGroup). Numeric, so that the kubelet
# can tell that the user is not root.
USER 10001:10001
ENTRYPOINT ["/usr/bin/publish-route"]
