// The yardstick for kubeconfig loading: libyaml's own event parse of a file, read whole into
// memory first as publish-route reads it, every event taken and dropped. Exits 0 when the whole
// stream parses, 1 otherwise.   cc -O2 bench/yaml_scan.c -lyaml -o yaml_scan && ./yaml_scan FILE
#include <stdio.h>
#include <stdlib.h>
#include <yaml.h>

int main(int argc, char** argv) {
  FILE* f = argc == 2 ? fopen(argv[1], "rb") : NULL;
  if (f == NULL) return 2;
  size_t size = 0, capacity = 1 << 20;
  unsigned char* text = malloc(capacity);
  for (size_t n; (n = fread(text + size, 1, capacity - size, f)) > 0;) {
    size += n;
    if (size == capacity) text = realloc(text, capacity *= 2);
  }
  fclose(f);
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, text, size);
  yaml_event_t event;
  int done = 0;
  while (!done) {
    if (!yaml_parser_parse(&parser, &event)) return 1;
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  free(text);
  return 0;
}
