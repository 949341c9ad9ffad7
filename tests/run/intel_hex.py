"""The bytes of an Intel HEX file as the tests read them, apart from the tools."""


def image_memory(path):
    """{address: byte} of the file's data records."""
    memory = {}
    with open(path) as handle:
        for line in handle:
            record = bytes.fromhex(line.strip()[1:])
            if record[3] == 0:
                address = record[1] << 8 | record[2]
                for offset, byte in enumerate(record[4:4 + record[0]]):
                    memory[address + offset] = byte
    return memory
