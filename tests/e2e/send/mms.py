"""Reads the multimedia messages of the device's outbox: the binary encapsulation's headers and its multipart body
(the parts with their content types, names and data)."""


def _uintvar(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at


def _text(data, at):
    if data[at] == 0x7F:
        at += 1
    end = data.index(0, at)
    return data[at:end].decode("utf-8"), end + 1


def _value_length(data, at):
    first = data[at]
    if first < 31:
        return first, at + 1
    if first == 31:
        return _uintvar(data, at + 1)
    raise ValueError(f"not a value length: {first:#x}")


WELL_KNOWN_TYPES = {0x1E: "image/jpeg", 0x1D: "image/gif", 0x20: "image/png", 0x23: "application/vnd.wap.multipart.mixed"}


def _content_type(data, at):
    """(media type, parameters, next offset)."""
    first = data[at]
    if first >= 0x80:
        return WELL_KNOWN_TYPES.get(first & 0x7F, hex(first)), {}, at + 1
    if first >= 32:
        text, at = _text(data, at)
        return text, {}, at
    length, at = _value_length(data, at)
    end = at + length
    if data[at] >= 0x80:
        media, at = WELL_KNOWN_TYPES.get(data[at] & 0x7F, hex(data[at])), at + 1
    else:
        media, at = _text(data, at)
    parameters = {}
    while at < end:
        code = data[at] & 0x7F
        value, at = _text(data, at + 1)
        parameters[{0x05: "name", 0x06: "filename"}.get(code, hex(code))] = value
    return media, parameters, end


def parse(data):
    """{"type": message type, "headers": {...}, "parts": [{"type", "name", "location", "data"}]}."""
    at = 0
    headers = {}
    while True:
        code = data[at]
        at += 1
        if code == 0x8C or code == 0x8D:
            headers[code] = data[at]
            at += 1
        elif code == 0x98:
            headers[code], at = _text(data, at)
        elif code == 0x85:
            length = data[at]
            headers[code] = int.from_bytes(data[at + 1:at + 1 + length], "big")
            at += 1 + length
        elif code == 0x89:
            length, at = _value_length(data, at)
            headers[code] = data[at:at + length]
            at += length
        elif code == 0x84:
            headers[code], _, at = _content_type(data, at)
            break
        else:
            raise ValueError(f"unknown header {code:#x}")
    count, at = _uintvar(data, at)
    parts = []
    for _ in range(count):
        header_length, at = _uintvar(data, at)
        data_length, at = _uintvar(data, at)
        header_end = at + header_length
        media, parameters, next_at = _content_type(data, at)
        part = {"type": media, "name": parameters.get("name")}
        while next_at < header_end:
            code = data[next_at]
            if code == 0x8E:
                part["location"], next_at = _text(data, next_at + 1)
            else:
                break
        at = header_end
        part["data"] = data[at:at + data_length]
        at += data_length
        parts.append(part)
    return {"type": headers.get(0x8C), "headers": headers, "parts": parts}
