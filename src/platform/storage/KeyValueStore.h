#pragma once

#include <map>
#include <string>

namespace boxpack {

// The persistent store of 32-bit integers. A read sees every write at once; a store kept in a
// file writes it out as its kind says (FileStore), and Flush waits for that.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual int GetInt(const std::string& key, int defaultValue) const = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    // Every key and value, sorted by key (for dumps).
    virtual std::map<std::string, int> All() const = 0;
    // Returns once every write so far is as durable as the store makes it.
    virtual void Flush() {}
};

// A store that lives only as long as the process (tests, runs without --store).
class MemoryStore : public KeyValueStore {
public:
    int GetInt(const std::string& key, int defaultValue) const override {
        auto it = values_.find(key);
        return it == values_.end() ? defaultValue : it->second;
    }
    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
    void SetInt(const std::string& key, int value) override { values_[key] = value; }
    void DeleteKey(const std::string& key) override { values_.erase(key); }
    std::map<std::string, int> All() const override { return values_; }

private:
    std::map<std::string, int> values_;
};

}  // namespace boxpack
